/*
 * Works out the type of a SQL expression before the query runs, from its operands up. typeOf() is
 * both entry and recursion point: it keeps the answer in the node, while computeType() picks the
 * rule for the node kind and functionType() the one for a called function. Column references and
 * scalar subqueries go to the subclass. TUnknown means nothing could be concluded; TNull marks a
 * value known only as NULL, which mostly yields to its neighbours.
 */
#include "appserver/sql/SqlTypeInference.h"

#include <string>

namespace qd::server::sqlemit {

using namespace sqlast;

// TNull has no public counterpart and comes out as Unknown.
SqlValueType SqlTypeInference::toPublic(int t) {
    switch (t) {
    case TInteger:
        return SqlValueType::Integer;
    case TReal:
        return SqlValueType::Real;
    case TText:
        return SqlValueType::Text;
    case TDate:
        return SqlValueType::Date;
    default:
        return SqlValueType::Unknown;
    }
}

int SqlTypeInference::fromPublic(SqlValueType t) {
    switch (t) {
    case SqlValueType::Integer:
        return TInteger;
    case SqlValueType::Real:
        return TReal;
    case SqlValueType::Text:
        return TText;
    case SqlValueType::Date:
        return TDate;
    case SqlValueType::Unknown:
        break;
    }
    return TUnknown;
}

bool SqlTypeInference::isNumeric(int t) {
    return t == TInteger || t == TReal;
}

// NULLs are skipped, and an empty or all-NULL list gives TNull. A date returns at once, even after
// an unknown; otherwise one unknown outweighs numbers and text. {Integer, NULL, Real} gives Real,
// {Text, Integer} gives Integer.
int SqlTypeInference::combine(const std::vector<int>& types) {
    bool any = false;
    bool unknown = false;
    bool real = false;
    bool integer = false;
    for (int t : types) {
        if (t == TDate)
            return TDate;
        if (t == TNull)
            continue;
        any = true;
        unknown |= t == TUnknown;
        real |= t == TReal;
        integer |= t == TInteger;
    }
    if (!any)
        return TNull;
    if (unknown)
        return TUnknown;
    if (real)
        return TReal;
    if (integer)
        return TInteger;
    return TText;
}

int SqlTypeInference::typeOf(const Expr& e, const Scope& sc) {
    // A negative cache means not computed yet. The scope is not part of the cache, so the first
    // call's scope fixes the node's type.
    if (e.typeCache >= 0)
        return e.typeCache;
    const int t = computeType(e, sc);
    e.typeCache = t;
    return t;
}

int SqlTypeInference::computeType(const Expr& e, const Scope& sc) {
    switch (e.kind) {
    case ExprKind::Column:
        return columnType(e, sc);
    case ExprKind::Star:
    case ExprKind::Param:
        return TUnknown;
    case ExprKind::String:
        return TText;
    case ExprKind::Number:
        return e.text.find_first_of(".eE") == std::string::npos ? TInteger : TReal;
    case ExprKind::Null:
        return TNull;
    case ExprKind::Unary:
        return e.text == "NOT" ? TInteger : typeOf(*e.args[0], sc);
    case ExprKind::Binary: {
        if (e.text == "AND" || e.text == "OR")
            return TInteger;
        int l = typeOf(*e.args[0], sc);
        int r = typeOf(*e.args[1], sc);
        // A NULL operand takes the type of the other side.
        if (l == TNull)
            return r == TNull ? TNull : r;
        if (r == TNull)
            return l;
        if (e.text == "+") {
            // Date is tested before text, so date + text is a date; either one decides even when
            // the other side is unknown.
            if (l == TDate || r == TDate)
                return TDate;
            if (l == TText || r == TText)
                return TText;
        } else if (e.text == "-") {
            // Date minus a number stays a date; date minus date fails this test and the numeric
            // one and ends as TUnknown.
            if (l == TDate && r != TDate)
                return TDate;
        }
        if (isNumeric(l) && isNumeric(r))
            return (l == TReal || r == TReal) ? TReal : TInteger;
        return TUnknown;
    }
    case ExprKind::Compare:
    case ExprKind::Like:
    case ExprKind::Between:
    case ExprKind::InList:
    case ExprKind::InSelect:
    case ExprKind::Exists:
    case ExprKind::IsNull:
        return TInteger;
    case ExprKind::Case: {
        std::vector<int> types;
        // The args hold the optional operand, the WHEN/THEN pairs, then the optional ELSE. CASE x
        // WHEN 1 THEN 'a' ELSE 'b' END has four: first is 1 and pairsEnd 3, so the loop visits
        // only index 2, the THEN value.
        const std::size_t first = e.hasOperand ? 1 : 0;
        const std::size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (std::size_t k = first + 1; k < pairsEnd; k += 2)
            types.push_back(typeOf(*e.args[k], sc));
        if (e.hasElse)
            types.push_back(typeOf(*e.args.back(), sc));
        return combine(types);
    }
    case ExprKind::Function:
        return functionType(e, sc);
    case ExprKind::DatePart:
        return e.text == "dateadd" ? TDate : TInteger;
    case ExprKind::Convert:
        switch (e.castType.kind) {
        case TypeSpec::Text:
        case TypeSpec::FixedText:
            return TText;
        case TypeSpec::Date:
            return TDate;
        case TypeSpec::Integer:
            return TInteger;
        case TypeSpec::Real:
        case TypeSpec::Decimal:
            return TReal;
        }
        return TUnknown;
    case ExprKind::Subquery:
        return firstColumnType(*e.select, sc);
    }
    return TUnknown;
}

int SqlTypeInference::functionType(const Expr& e, const Scope& sc) {
    const std::string& f = e.text;
    if (f == "getdate" || f == "getutcdate" || f == "sysdatetime" || f == "sysutcdatetime")
        return TDate;
    if (f == "year" || f == "month" || f == "day" || f == "len" || f == "datalength" ||
        f == "count" || f == "row_number" || f == "rank" || f == "dense_rank" || f == "charindex")
        return TInteger;
    if (f == "ltrim" || f == "rtrim" || f == "trim" || f == "upper" || f == "lower" ||
        f == "substring" || f == "left" || f == "right" || f == "replace")
        return TText;
    // Guards the args[0] reads below; the functions above have a fixed type whatever their
    // arguments.
    if (e.args.empty())
        return TUnknown;
    if (f == "isnull" || f == "nullif") {
        int a = typeOf(*e.args[0], sc);
        // With a NULL first argument, isnull takes the type of its replacement, while nullif stays
        // TNull.
        if (a == TNull && f == "isnull" && e.args.size() > 1)
            return typeOf(*e.args[1], sc);
        return a;
    }
    if (f == "coalesce") {
        std::vector<int> types;
        for (const auto& a : e.args)
            types.push_back(typeOf(*a, sc));
        return combine(types);
    }
    if (f == "avg") {
        int a = typeOf(*e.args[0], sc);
        // An average of integers stays an integer; dates, text and NULL give TUnknown.
        return a == TInteger ? TInteger : (a == TReal ? TReal : TUnknown);
    }
    if (f == "sum" || f == "min" || f == "max" || f == "abs" || f == "round") {
        int a = typeOf(*e.args[0], sc);
        return a == TNull ? TUnknown : a;
    }
    return TUnknown;
}

} // namespace qd::server::sqlemit
