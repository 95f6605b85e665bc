// The client dialect's built-in functions written for PostgreSQL: its own functions where
// they mean the same, the qd.* helpers of PgSupport.cpp where they do not.

#include "appserver/sql/SqlDateTime.h"
#include "appserver/sql/SqlFunctionMap.h"
#include "appserver/sql/SqlSyntaxError.h"
#include "appserver/sql/SqlText.h"

namespace qd::server::sqlemit {

using namespace sqlast;

std::string SqlFunctionMap::textArg(const Expr& e, const Scope& sc) {
    std::string s = expr(e, sc);
    if (typeOf(e, sc) == TText)
        return s;
    return "CAST(" + s + " AS text)";
}

std::string SqlFunctionMap::dateArg(const Expr& e, const Scope& sc) {
    if (e.kind == ExprKind::String || e.kind == ExprKind::Number)
        return expr(e, sc, true); // rewritten as a date constant at translation
    const int t = typeOf(e, sc);
    if (t == TText || t == TInteger || t == TReal)
        return "qd.datetime(" + expr(e, sc) + ", 0)";
    return expr(e, sc, true);
}

std::optional<std::string> SqlFunctionMap::postgresScalar(const Expr& e, const Scope& sc) {
    const std::string& f = e.text;
    // A whole number PostgreSQL's text functions take as a position or length.
    auto position = [&](const Expr& a) {
        if (positiveIntLiteral(a))
            return a.text;
        return "CAST(" + expr(a, sc) + " AS integer)";
    };
    if (f == "getdate" || f == "sysdatetime") {
        argCount(e, 0, 0);
        // Whole seconds, as the SQLite store stamps them: a row written through either store
        // reads back the same, and sorts the same against rows a migration carried over.
        return "LOCALTIMESTAMP(0)";
    }
    if (f == "getutcdate" || f == "sysutcdatetime") {
        argCount(e, 0, 0);
        return "CAST(now() AT TIME ZONE 'UTC' AS timestamp(0))";
    }
    if (f == "year" || f == "month" || f == "day") {
        argCount(e, 1, 1);
        return "qd.datepart('" + f + "', " + dateArg(*e.args[0], sc) + ")";
    }
    if (f == "ltrim" || f == "rtrim" || f == "upper" || f == "lower" || f == "trim") {
        argCount(e, 1, 1);
        return f + "(" + textArg(*e.args[0], sc) + ")";
    }
    if (f == "len") {
        argCount(e, 1, 1);
        return "length(rtrim(" + textArg(*e.args[0], sc) + ", ' '))";
    }
    if (f == "datalength") {
        argCount(e, 1, 1);
        return "qd.datalength(" + expr(*e.args[0], sc) + ")";
    }
    if (f == "substring") {
        // PostgreSQL's substr counts positions before the first character towards the length
        // and refuses a negative length, as the client's server does.
        argCount(e, 3, 3);
        return "substr(" + textArg(*e.args[0], sc) + ", " + position(*e.args[1]) + ", " +
               position(*e.args[2]) + ")";
    }
    if (f == "left") {
        argCount(e, 2, 2);
        return "substr(" + textArg(*e.args[0], sc) + ", 1, " + position(*e.args[1]) + ")";
    }
    if (f == "right") {
        argCount(e, 2, 2);
        return "qd.right(" + textArg(*e.args[0], sc) + ", " + expr(*e.args[1], sc) + ")";
    }
    if (f == "round") {
        // PostgreSQL rounds to a number of places only as numeric.
        argCount(e, 2, 3);
        const int t = typeOf(*e.args[0], sc);
        const std::string s =
            "round(CAST(" + expr(*e.args[0], sc) + " AS numeric), " + position(*e.args[1]) + ")";
        return "CAST(" + s + (t == TInteger ? " AS bigint)" : " AS double precision)");
    }
    if (f == "replace") {
        argCount(e, 3, 3);
        return "qd.replace_nocase(" + textArg(*e.args[0], sc) + ", " + textArg(*e.args[1], sc) +
               ", " + textArg(*e.args[2], sc) + ")";
    }
    if (f == "charindex") {
        argCount(e, 2, 3);
        std::string s = "qd.charindex(" + textArg(*e.args[0], sc) + ", " + textArg(*e.args[1], sc);
        if (e.args.size() == 3)
            s += ", " + expr(*e.args[2], sc);
        return s + ")";
    }
    return std::nullopt;
}

std::string SqlFunctionMap::postgresDatePart(const Expr& e, const Scope& sc) {
    const std::string part =
        SqlText::quoteString(std::string(SqlDateTime::canonicalPartName(e.part)));
    if (e.text == "dateadd") {
        if (e.args.size() != 2)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'dateadd'");
        return "qd.dateadd(" + part + ", " + expr(*e.args[0], sc) + ", " + dateArg(*e.args[1], sc) +
               ")";
    }
    if (e.text == "datediff") {
        if (e.args.size() != 2)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'datediff'");
        return "qd.datediff(" + part + ", " + dateArg(*e.args[0], sc) + ", " +
               dateArg(*e.args[1], sc) + ")";
    }
    if (e.text == "datepart") {
        if (e.args.size() != 1)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'datepart'");
        return "qd.datepart(" + part + ", " + dateArg(*e.args[0], sc) + ")";
    }
    throw SqlSyntaxError(e.pos, "unsupported function '" + e.text + "'");
}

} // namespace qd::server::sqlemit
