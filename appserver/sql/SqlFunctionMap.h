#pragma once

#include "appserver/sql/SqlAst.h"
#include "appserver/sql/SqlDialect.h"
#include "appserver/sql/SqlEmitScope.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qd::server::sqlemit {

// Writes the client dialect's built-in functions (and DATEADD, DATEDIFF,
// DATEPART) as SQLite functions or as the qd_ functions the store registers,
// checking their arguments. The arguments themselves are written back through
// the emitter. Throws SqlSyntaxError for unknown functions and bad arguments.
class SqlFunctionMap {
public:
    // What the mapping needs from the emitter.
    class Writer {
    public:
        virtual std::string writeExpr(const sqlast::Expr& e, const Scope& sc, bool dateHint) = 0;
        virtual int exprType(const sqlast::Expr& e, const Scope& sc) = 0;
        virtual std::string writeOrderTerms(const std::vector<sqlast::OrderItem>& items,
                                            const Scope& sc) = 0;

    protected:
        ~Writer() = default;
    };

    SqlFunctionMap(Writer& writer, const SqlDialect& dialect)
        : w(writer)
        , d(dialect) {}

    // A function call; `dateHint` when the result is stored as a date.
    std::string function(const sqlast::Expr& e, const Scope& sc, bool dateHint);
    // DATEADD, DATEDIFF and DATEPART with their part name.
    std::string datePart(const sqlast::Expr& e, const Scope& sc);

private:
    Writer& w;
    const SqlDialect& d;

    std::string expr(const sqlast::Expr& e, const Scope& sc, bool dateHint = false) {
        return w.writeExpr(e, sc, dateHint);
    }
    int typeOf(const sqlast::Expr& e, const Scope& sc) { return w.exprType(e, sc); }
    void argCount(const sqlast::Expr& e, std::size_t lo, std::size_t hi) const;
    static bool positiveIntLiteral(const sqlast::Expr& e);
    std::string overClause(const sqlast::Expr& e, const Scope& sc);

    // PostgreSQL (SqlFunctionMapPostgres.cpp): the scalar functions whose text differs from
    // SQLite's (nothing for those written alike), and DATEADD, DATEDIFF and DATEPART.
    std::optional<std::string> postgresScalar(const sqlast::Expr& e, const Scope& sc);
    std::string postgresDatePart(const sqlast::Expr& e, const Scope& sc);
    // An argument as text, or as a date (texts and numbers converted as CONVERT does).
    std::string textArg(const sqlast::Expr& e, const Scope& sc);
    std::string dateArg(const sqlast::Expr& e, const Scope& sc);
};

} // namespace qd::server::sqlemit
