#pragma once

#include "appserver/sql/SqlAst.h"
#include "appserver/sql/SqlTranslator.h"

#include <map>
#include <string>

namespace qd::server {

// What the emitter needs from the translator: the dialect info with its maps
// keyed by lower-case names.
struct SqlEmitterContext {
    const SqlDialectInfo* info = nullptr;
    std::map<std::string, std::string> procedures; // lower-case last part -> SQLite text
    std::map<std::string, std::string> tables;     // lower-case dotted name -> local name
};

// Turns a parsed statement into SQLite text with the client dialect's meaning:
// infers value types (dates, numbers, texts) to rewrite date literals, choose
// between addition and concatenation and add case-insensitive comparison where
// no column collation applies. Throws SqlSyntaxError for constructs it refuses.
class SqlEmitter {
public:
    // Fills sql, kind, returnsRows, columns and parameters of `out`.
    static void emit(const sqlast::Statement& statement, const SqlEmitterContext& context,
                     Translation& out);
};

} // namespace qd::server
