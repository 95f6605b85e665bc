/*
 * Turns a parsed call of a built-in function into SQL text by trying names in a fixed order:
 * window functions, aggregates, PostgreSQL's own scalar forms when that is the target, then the
 * SQLite spellings, which also serve PostgreSQL for names its mapping hands back. Arguments go
 * back through the Writer, so nested calls come round to this code again, and a date hint travels
 * with them to mark the places where a literal stands for a date. Functions with a date part enter
 * separately and leave for PostgreSQL before SQLite text is built. Nothing is remembered between
 * calls, and a name that matches nowhere ends in SqlSyntaxError.
 */
#include "appserver/sql/SqlFunctionMap.h"

#include "appserver/sql/SqlDateTime.h"
#include "appserver/sql/SqlSyntaxError.h"
#include "appserver/sql/SqlText.h"

#include <cstdlib>

namespace qd::server::sqlemit {

using namespace sqlast;

// Both bounds are inclusive. A star or DISTINCT is refused whatever the count, so aggregates,
// which may carry either, check their arguments themselves.
void SqlFunctionMap::argCount(const Expr& e, std::size_t lo, std::size_t hi) const {
    if (e.args.size() < lo || e.args.size() > hi || e.starArg || e.distinctArg)
        throw SqlSyntaxError(e.pos, "wrong arguments for function '" + e.text + "'");
}

// Holds for unsigned literals from 1 to 999999999: the digit test refuses 1.5, and the limit of
// nine digits keeps atol in range even where long has 32 bits. Callers rely on this to paste the
// literal's text straight into the SQL.
bool SqlFunctionMap::positiveIntLiteral(const Expr& e) {
    return e.kind == ExprKind::Number &&
           e.text.find_first_not_of("0123456789") == std::string::npos && e.text.size() < 10 &&
           std::atol(e.text.c_str()) >= 1;
}

// The text begins with a blank so that it can follow the closing bracket of the call directly.
// With neither part given the result is " OVER ()".
std::string SqlFunctionMap::overClause(const Expr& e, const Scope& sc) {
    std::string s = " OVER (";
    if (!e.partitionBy.empty()) {
        s += "PARTITION BY ";
        for (std::size_t k = 0; k < e.partitionBy.size(); ++k) {
            if (k)
                s += ", ";
            // A bare column here would let SQLite feed the window from an index in partition
            // order, walking the whole table even when the WHERE clause keeps a few rows (the
            // recent list partitions every report since a date). The unary plus keeps the value
            // and its collation but not the index order, so the planner filters first and sorts
            // only what is left.
            if (e.partitionBy[k]->kind == ExprKind::Column && !d.postgres())
                s += "+";
            s += expr(*e.partitionBy[k], sc);
        }
    }
    if (!e.overOrder.empty()) {
        if (!e.partitionBy.empty())
            s += " ";
        s += "ORDER BY " + w.writeOrderTerms(e.overOrder, sc);
    }
    return s + ")";
}

// Names are compared exactly, so e.text has to arrive in lower case.
std::string SqlFunctionMap::function(const Expr& e, const Scope& sc, bool dateHint) {
    const std::string& f = e.text;
    const bool window = f == "row_number" || f == "rank" || f == "dense_rank";
    const bool aggregate = f == "count" || f == "sum" || f == "min" || f == "max" || f == "avg";
    // This check must come first: the scalar branches below never look at hasOver and would
    // silently drop the window.
    if (e.hasOver && !window && !aggregate)
        throw SqlSyntaxError(e.pos, "OVER is not allowed for '" + f + "'");
    if (window) {
        argCount(e, 0, 0);
        if (!e.hasOver)
            throw SqlSyntaxError(e.pos, "'" + f + "' needs OVER (...)");
        return f + "()" + overClause(e, sc);
    }
    if (aggregate) {
        std::string s;
        // count is the one aggregate that takes a star; sum(*) goes to the else branch and is
        // refused there.
        if (f == "count" && e.starArg) {
            s = "count(*)";
        } else {
            // argCount would refuse DISTINCT, which is allowed here, so the count and the star are
            // tested by hand.
            if (e.args.size() != 1 || e.starArg)
                throw SqlSyntaxError(e.pos, "wrong arguments for function '" + f + "'");
            s = f + "(" + (e.distinctArg ? "DISTINCT " : "") + expr(*e.args[0], sc) + ")";
            // OVER belongs to the aggregate and so has to stand inside the CAST; returning at once
            // keeps it from being added again below. The average of 1 and 2 is 1.5 and must become
            // 1. SQLite's cast truncates by itself, while PostgreSQL's cast would round to 2 and
            // therefore needs trunc first.
            if (f == "avg" && typeOf(*e.args[0], sc) == TInteger) {
                // Averages of whole numbers are whole numbers (truncated).
                if (d.postgres())
                    return "CAST(trunc(" + s + (e.hasOver ? overClause(e, sc) : "") +
                           ") AS bigint)";
                s = "CAST(" + s + (e.hasOver ? overClause(e, sc) : "") + " AS INTEGER)";
                return s;
            }
            if (f == "sum" && d.postgres() && typeOf(*e.args[0], sc) == TInteger) {
                // PostgreSQL sums bigints as numeric; the client's server keeps them whole.
                return "CAST(" + s + (e.hasOver ? overClause(e, sc) : "") + " AS bigint)";
            }
        }
        // Reached by the aggregates that need no cast, whose window can simply be appended.
        if (e.hasOver)
            s += overClause(e, sc);
        return s;
    }
    // An empty result means that PostgreSQL takes the same text as SQLite, as with abs or
    // coalesce, and the call goes on through the branches below.
    if (d.postgres()) {
        if (auto s = postgresScalar(e, sc))
            return *s;
    }
    // SQLite's 'now' is UTC, so the local variant needs the 'localtime' modifier and the UTC
    // variant below goes without it. Both give text in whole seconds.
    if (f == "getdate" || f == "sysdatetime") {
        argCount(e, 0, 0);
        return "datetime('now','localtime')";
    }
    if (f == "getutcdate" || f == "sysutcdatetime") {
        argCount(e, 0, 0);
        return "datetime('now')";
    }
    // The date hint makes a literal argument count as a date and not as plain text.
    if (f == "year" || f == "month" || f == "day") {
        argCount(e, 1, 1);
        return "qd_" + f + "(" + expr(*e.args[0], sc, true) + ")";
    }
    if (f == "ltrim" || f == "rtrim" || f == "upper" || f == "lower" || f == "trim") {
        argCount(e, 1, 1);
        return f + "(" + expr(*e.args[0], sc) + ")";
    }
    // Trailing blanks do not count towards the length: 'ab  ' gives 2.
    if (f == "len") {
        argCount(e, 1, 1);
        return "length(rtrim(" + expr(*e.args[0], sc) + ", ' '))";
    }
    if (f == "datalength") {
        argCount(e, 1, 1);
        return "qd_datalength(" + expr(*e.args[0], sc) + ")";
    }
    if (f == "substring") {
        argCount(e, 3, 3);
        // With start and length both at least 1, SQLite's substr follows the client's rules. For
        // other values it does not: a negative start counts from the end of the text. Those, and
        // values known only at run time, go to qd_substring.
        if (positiveIntLiteral(*e.args[1]) && positiveIntLiteral(*e.args[2]))
            return "substr(" + expr(*e.args[0], sc) + ", " + e.args[1]->text + ", " +
                   e.args[2]->text + ")";
        return "qd_substring(" + expr(*e.args[0], sc) + ", " + expr(*e.args[1], sc) + ", " +
               expr(*e.args[2], sc) + ")";
    }
    if (f == "left") {
        argCount(e, 2, 2);
        // The start is fixed at 1, so only the length decides. A length of 0 is no positive
        // literal and goes to qd_substring, which returns empty text.
        if (positiveIntLiteral(*e.args[1]))
            return "substr(" + expr(*e.args[0], sc) + ", 1, " + e.args[1]->text + ")";
        return "qd_substring(" + expr(*e.args[0], sc) + ", 1, " + expr(*e.args[1], sc) + ")";
    }
    if (f == "right") {
        argCount(e, 2, 2);
        return "qd_right(" + expr(*e.args[0], sc) + ", " + expr(*e.args[1], sc) + ")";
    }
    if (f == "isnull" || f == "coalesce" || f == "nullif") {
        if (f == "coalesce")
            argCount(e, 2, 100);
        else
            argCount(e, 2, 2);
        // isnull and coalesce return one of their arguments, so once the result is a date all of
        // them are written as dates, including a literal fallback. nullif can return only its
        // first argument, so an outer hint reaches that one alone.
        const bool dates = dateHint || (f != "nullif" && typeOf(e, sc) == TDate);
        // isnull is written as a coalesce of two arguments, which both databases know.
        std::string s = (f == "nullif" ? "nullif(" : "coalesce(");
        for (std::size_t k = 0; k < e.args.size(); ++k) {
            if (k)
                s += ", ";
            s += expr(*e.args[k], sc, dates && (f != "nullif" || k == 0));
        }
        return s + ")";
    }
    if (f == "abs") {
        argCount(e, 1, 1);
        return "abs(" + expr(*e.args[0], sc) + ")";
    }
    if (f == "round") {
        argCount(e, 2, 3);
        return "round(" + expr(*e.args[0], sc) + ", " + expr(*e.args[1], sc) + ")";
    }
    // SQLite's own replace is case-sensitive; qd_replace ignores the case of ASCII letters.
    if (f == "replace") {
        argCount(e, 3, 3);
        return "qd_replace(" + expr(*e.args[0], sc) + ", " + expr(*e.args[1], sc) + ", " +
               expr(*e.args[2], sc) + ")";
    }
    if (f == "charindex") {
        argCount(e, 2, 3);
        std::string s = "qd_charindex(" + expr(*e.args[0], sc) + ", " + expr(*e.args[1], sc);
        // The start is passed on only when given; qd_charindex is registered for two and for three
        // arguments.
        if (e.args.size() == 3)
            s += ", " + expr(*e.args[2], sc);
        return s + ")";
    }
    throw SqlSyntaxError(e.pos, "unsupported function '" + f + "'");
}

// The part name is checked before the target is chosen, so both databases accept the same names.
std::string SqlFunctionMap::datePart(const Expr& e, const Scope& sc) {
    if (!SqlDateTime::isPartName(e.part))
        throw SqlSyntaxError(e.pos, "unknown date part '" + e.part + "'");
    if (d.postgres())
        return postgresDatePart(e, sc);
    // The helpers take the part as an ordinary text value, so the bare word becomes a quoted
    // string: dateadd with day starts as qd_dateadd('day', ...).
    const std::string part = SqlText::quoteString(e.part);
    if (e.text == "dateadd") {
        if (e.args.size() != 2)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'dateadd'");
        // Only the last argument is a date. The amount goes without the hint, or a number there
        // could be rewritten as one.
        return "qd_dateadd(" + part + ", " + expr(*e.args[0], sc) + ", " +
               expr(*e.args[1], sc, true) + ")";
    }
    if (e.text == "datediff") {
        if (e.args.size() != 2)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'datediff'");
        return "qd_datediff(" + part + ", " + expr(*e.args[0], sc, true) + ", " +
               expr(*e.args[1], sc, true) + ")";
    }
    if (e.text == "datepart") {
        if (e.args.size() != 1)
            throw SqlSyntaxError(e.pos, "wrong arguments for function 'datepart'");
        return "qd_datepart(" + part + ", " + expr(*e.args[0], sc, true) + ")";
    }
    throw SqlSyntaxError(e.pos, "unsupported function '" + e.text + "'");
}

} // namespace qd::server::sqlemit
