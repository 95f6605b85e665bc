#pragma once

#include "appserver/sql/SqlAst.h"

#include <string>
#include <vector>

// The emitter's view of the names in a query: which tables and derived tables
// are in scope and what the emitter knows about their columns. Shared by the
// emitter, its type inference and its function mapping.
namespace qd::server::sqlemit {

// Value types the emitter works with: the public ones plus the type of a bare
// NULL, which takes the type of whatever it is combined with.
enum T : int { TUnknown = 0, TInteger, TReal, TText, TDate, TNull };

struct DerivedColumn {
    std::string name; // as written
    std::string key;  // lower-case
    int type = TUnknown;
    bool collated = false; // a plain column: carries its table's collation
};

struct DerivedInfo {
    std::vector<DerivedColumn> columns;
    bool complete = true; // false when a "*" over a stored table hides columns
};

struct Source {
    std::string alias;    // lower-case, may be empty
    std::string written;  // lower-case last part of the name as written
    std::string table;    // lower-case local table name
    std::string emitName; // qualifier to write for this source
    const DerivedInfo* derived = nullptr;
    bool nullable = false; // on the missing side of an outer join
};

struct Scope {
    std::vector<Source> sources;
    const Scope* parent = nullptr;
    // Select-list aliases visible to ORDER BY.
    const std::vector<sqlast::SelectItem>* items = nullptr;
};

} // namespace qd::server::sqlemit
