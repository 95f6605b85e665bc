/*
 * Translates client statements using lookup maps prepared once. The constructor folds the
 * configured procedure and table names to lower case and stores them in the context. translate()
 * parses the text and hands the tree and that context to the emitter, which fills the result.
 * Syntax errors and exhausted memory come back as a result with ok false, not as exceptions.
 */
#include "appserver/sql/SqlTranslator.h"

#include "appserver/sql/SqlEmitter.h"
#include "appserver/sql/SqlParser.h"

#include <cctype>
#include <new>

namespace qd::server {

class SqlTranslatorPrivate {
public:
    SqlDialectInfo info;
    SqlEmitterContext context;
};

namespace {

// Lower-cases a dotted name and drops brackets and double quotes around parts.
std::string normaliseName(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '[' || c == ']' || c == '"')
            continue;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

} // namespace

SqlTranslator::SqlTranslator(SqlDialectInfo info)
    : d(std::make_unique<SqlTranslatorPrivate>()) {
    d->info = std::move(info);
    // The context points into the same heap object, so the pointer stays valid as long as d keeps
    // that object.
    d->context.info = &d->info;
    for (const auto& [name, sql] : d->info.procedures) {
        // "[dbo].[LinkUpdate4]" is stored as "linkupdate4"; of two names with the same last part,
        // the later in map order wins.
        std::string key = normaliseName(name);
        const auto dot = key.rfind('.');
        if (dot != std::string::npos)
            key = key.substr(dot + 1);
        d->context.procedures[key] = sql;
    }
    for (const auto& [name, local] : d->info.tables)
        d->context.tables[normaliseName(name)] = local;
}

SqlTranslator::~SqlTranslator() = default;

void SqlTranslator::registerSqlFunctions(sqlite3* db) {
    // Qualified, because the bare name would find this member and recurse.
    qd::server::registerSqlFunctions(db);
}

Translation SqlTranslator::translate(std::string_view clientSql) const {
    Translation t;
    auto fail = [&t, clientSql](std::size_t offset, const std::string& message) {
        if (offset > clientSql.size())
            offset = clientSql.size();
        std::size_t line = 1;
        std::size_t column = 1;
        for (std::size_t k = 0; k < offset; ++k) {
            if (clientSql[k] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // Drops whatever the emitter had already written before it threw.
        t = Translation();
        t.ok = false;
        t.errorPosition = offset + 1;
        t.error = message + " at position " + std::to_string(offset + 1) + " (line " +
                  std::to_string(line) + ", column " + std::to_string(column) + ")";
    };
    if (clientSql.size() > maxInputLength) {
        t.error = "statement too long (more than " + std::to_string(maxInputLength) + " bytes)";
        return t;
    }
    try {
        const sqlast::Statement st = SqlParser::parse(clientSql);
        SqlEmitter::emit(st, d->context, t);
        t.ok = true;
    } catch (const SqlSyntaxError& e) {
        fail(e.offset, e.what());
    } catch (const std::bad_alloc&) {
        t = Translation();
        t.error = "statement too large to translate";
    }
    return t;
}

} // namespace qd::server
