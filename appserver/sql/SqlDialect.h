#pragma once

#include "appserver/sql/SqlTranslator.h"

#include <string>
#include <string_view>

namespace qd::server::sqlemit {

// The pieces of statement text that differ between the databases the emitter writes for:
// how names, parameters, date literals, sort directions and case-insensitive values are
// spelled. The walk over the tree, the type inference and the refusals are shared; where a
// construct needs a different shape altogether (functions, LIKE, conversions) the emitter
// asks `postgres()`.
class SqlDialect {
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect& of(SqlTarget target);

    virtual bool postgres() const = 0;

    // A table, column or alias name as the schema resolves it.
    virtual std::string name(std::string_view n) const = 0;
    // A string constant.
    virtual std::string string(std::string_view text) const = 0;
    // A name the client reads back from the statement's own select list, spelled as written.
    virtual std::string resultName(std::string_view n) const = 0;
    // Parameter `lowerName`, the `number`th (1-based) in order of first use.
    virtual std::string parameter(const std::string& lowerName, std::size_t number) const = 0;
    // A date constant from the store's text form ("YYYY-MM-DD HH:MM:SS[.fff]").
    virtual std::string dateLiteral(const std::string& storeText) const = 0;
    // The direction of one ORDER BY term; NULLs sort first ascending as the client expects.
    virtual std::string orderDirection(bool desc) const = 0;
    // A value made to compare and sort without case, where no column's collation does.
    virtual std::string noCase(const std::string& sql) const = 0;
    // Whether row scope is enforced by the emitter's guards (SQLite) rather than the database.
    virtual bool guardsRowScope() const = 0;
};

} // namespace qd::server::sqlemit
