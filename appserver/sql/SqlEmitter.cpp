#include "appserver/sql/SqlEmitter.h"

#include "appserver/sql/SqlDateTime.h"
#include "appserver/sql/SqlDialect.h"
#include "appserver/sql/SqlEmitScope.h"
#include "appserver/sql/SqlFunctionMap.h"
#include "appserver/sql/SqlFunctions.h"
#include "appserver/sql/SqlScope.h"
#include "appserver/sql/SqlSyntaxError.h"
#include "appserver/sql/SqlText.h"
#include "appserver/sql/SqlTypeInference.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <utility>

namespace qd::server {

using namespace sqlast;
using namespace sqlemit;

namespace {

class Emitter : public SqlTypeInference, private SqlFunctionMap::Writer {
public:
    Emitter(const SqlEmitterContext& c, Translation& o)
        : ctx(c)
        , out(o)
        , dialect(SqlDialect::of(c.info->target))
        , functions(*this, dialect) {}

    void statement(const Statement& st) {
        switch (st.kind) {
        case Statement::SelectStmt: {
            out.kind = SqlStatementKind::Select;
            out.returnsRows = true;
            out.sql = select(*st.select, nullptr, nullptr, &out.columns);
            break;
        }
        case Statement::Insert:
            out.kind = SqlStatementKind::Insert;
            out.returnsRows = false;
            out.sql = insert(st);
            break;
        case Statement::Update:
            out.kind = SqlStatementKind::Update;
            out.returnsRows = false;
            out.sql = update(st);
            break;
        case Statement::Delete:
            out.kind = SqlStatementKind::Delete;
            out.returnsRows = false;
            out.sql = del(st);
            break;
        case Statement::Exec: {
            out.kind = SqlStatementKind::Exec;
            out.returnsRows = true;
            const std::string key = SqlText::lower(st.table.back());
            auto it = ctx.procedures.find(key);
            if (it == ctx.procedures.end())
                throw SqlSyntaxError(st.tablePos, "unknown procedure '" + st.table.back() + "'");
            out.sql = it->second;
            break;
        }
        }
    }

private:
    const SqlEmitterContext& ctx;
    Translation& out;
    const SqlDialect& dialect;
    SqlFunctionMap functions;
    std::unordered_map<const Select*, DerivedInfo> derivedCache;

    std::string writeExpr(const Expr& e, const Scope& sc, bool dateHint) override {
        return expr(e, sc, dateHint);
    }
    int exprType(const Expr& e, const Scope& sc) override { return typeOf(e, sc); }
    std::string writeOrderTerms(const std::vector<OrderItem>& items, const Scope& sc) override {
        return orderTerms(items, sc, false);
    }

    // ---- names ------------------------------------------------------------

    int baseColumnType(std::string_view name) const {
        if (ctx.info->isDateColumn && ctx.info->isDateColumn(name))
            return TDate;
        if (ctx.info->columnType)
            return fromPublic(ctx.info->columnType(name));
        return TUnknown;
    }

    // A stored table's name as the statement reads it: in the store's schema when it has one.
    std::string storedTable(const std::string& mapped) const {
        if (ctx.info->tableSchema.empty())
            return dialect.name(mapped);
        return dialect.name(ctx.info->tableSchema) + "." + dialect.name(mapped);
    }

    std::string mapTable(const std::vector<std::string>& parts) const {
        std::string joined;
        for (const auto& p : parts) {
            if (p.empty())
                continue;
            if (!joined.empty())
                joined += '.';
            joined += SqlText::lower(p);
        }
        auto it = ctx.tables.find(joined);
        if (it != ctx.tables.end())
            return it->second;
        it = ctx.tables.find(SqlText::lower(parts.back()));
        if (it != ctx.tables.end())
            return it->second;
        return parts.back();
    }

    static const Source* findQualified(const Scope& sc, const std::string& q, const Scope** where) {
        for (const Scope* s = &sc; s; s = s->parent) {
            for (const auto& src : s->sources) {
                if (src.alias == q || (src.alias.empty() && (src.written == q || src.table == q))) {
                    if (where)
                        *where = s;
                    return &src;
                }
            }
        }
        return nullptr;
    }

    int columnType(const Expr& e, const Scope& sc) const override {
        if (const DerivedColumn* c = derivedColumn(e, sc))
            return c->type;
        // A qualified name of a derived table that has no such column: nothing is known.
        if (e.names.size() >= 2) {
            const Source* src =
                findQualified(sc, SqlText::lower(e.names[e.names.size() - 2]), nullptr);
            if (src && src->derived)
                return TUnknown;
        }
        return baseColumnType(e.names.back());
    }

    // The column of a derived table a reference names, when it names one.
    static const DerivedColumn* derivedColumn(const Expr& e, const Scope& sc) {
        const std::string name = SqlText::lower(e.names.back());
        auto inSource = [&name](const Source& src) -> const DerivedColumn* {
            for (const auto& c : src.derived->columns) {
                if (c.key == name)
                    return &c;
            }
            return nullptr;
        };
        if (e.names.size() >= 2) {
            const Source* src =
                findQualified(sc, SqlText::lower(e.names[e.names.size() - 2]), nullptr);
            return src && src->derived ? inSource(*src) : nullptr;
        }
        for (const Scope* s = &sc; s; s = s->parent) {
            bool anyBase = false;
            for (const auto& src : s->sources) {
                if (!src.derived) {
                    anyBase = true;
                    continue;
                }
                if (const DerivedColumn* c = inSource(src))
                    return c;
            }
            if (anyBase)
                break;
        }
        return nullptr;
    }

    std::string columnSql(const Expr& e, const Scope& sc) const {
        const std::string& col = e.names.back();
        if (dialect.postgres()) {
            // A derived table's select list names its columns as written (see core()); a
            // reference to one is spelled the same way, however the client spelled it.
            if (const DerivedColumn* c = derivedColumn(e, sc); c && !c->name.empty()) {
                std::string qualifier;
                if (e.names.size() >= 2) {
                    const Source* src =
                        findQualified(sc, SqlText::lower(e.names[e.names.size() - 2]), nullptr);
                    qualifier = dialect.name(src->emitName) + ".";
                }
                return qualifier + dialect.resultName(c->name);
            }
        }
        if (e.names.size() == 1)
            return dialect.name(col);
        std::string qualifier;
        if (e.names.size() == 2) {
            const Source* src = findQualified(sc, SqlText::lower(e.names[0]), nullptr);
            qualifier = src ? src->emitName : mapTable({e.names[0]});
        } else {
            std::vector<std::string> qparts(e.names.begin(), e.names.end() - 1);
            const Source* src = findQualified(sc, SqlText::lower(qparts.back()), nullptr);
            qualifier = src ? src->emitName : mapTable(qparts);
        }
        return dialect.name(qualifier) + "." + dialect.name(col);
    }

    // ---- scopes -----------------------------------------------------------

    static bool joinHas(const std::string& joinType, const char* word) {
        return SqlText::lower(joinType).find(word) != std::string::npos;
    }

    void collectSources(const TableRef& r, Scope& sc, const Scope* parent, bool nullable = false) {
        switch (r.kind) {
        case TableRef::Table: {
            Source s;
            s.nullable = nullable;
            s.alias = SqlText::lower(r.alias);
            s.written = SqlText::lower(r.names.back());
            const std::string mapped = mapTable(r.names);
            s.table = SqlText::lower(mapped);
            s.emitName = r.alias.empty() ? mapped : r.alias;
            sc.sources.push_back(std::move(s));
            break;
        }
        case TableRef::Derived: {
            Source s;
            s.alias = SqlText::lower(r.alias);
            s.written = s.alias;
            s.table = s.alias;
            s.emitName = r.alias;
            s.derived = &derivedInfo(*r.derived, parent);
            s.nullable = nullable;
            sc.sources.push_back(std::move(s));
            break;
        }
        case TableRef::Join: {
            const bool full = joinHas(r.joinType, "full");
            collectSources(*r.left, sc, parent, nullable || full || joinHas(r.joinType, "right"));
            collectSources(*r.right, sc, parent, nullable || full || joinHas(r.joinType, "left"));
            break;
        }
        case TableRef::Group:
            collectSources(*r.inner, sc, parent, nullable);
            break;
        }
        if (sc.sources.size() > 64)
            throw SqlSyntaxError(r.pos, "too many tables in FROM");
    }

    Scope coreScope(const SelectCore& c, const Scope* parent) {
        Scope sc;
        sc.parent = parent;
        for (const auto& f : c.from)
            collectSources(*f, sc, parent);
        return sc;
    }

    // Columns a "*" (optionally qualified) stands for, when all are known.
    std::optional<std::vector<DerivedColumn>> expandStar(const Expr& star, const Scope& sc) {
        std::vector<DerivedColumn> cols;
        if (!star.names.empty()) {
            const Source* src = findQualified(sc, SqlText::lower(star.names.back()), nullptr);
            if (!src || !src->derived || !src->derived->complete)
                return std::nullopt;
            return src->derived->columns;
        }
        for (const auto& src : sc.sources) {
            if (!src.derived || !src.derived->complete)
                return std::nullopt;
            cols.insert(cols.end(), src.derived->columns.begin(), src.derived->columns.end());
        }
        return cols;
    }

    const DerivedInfo& derivedInfo(const Select& s, const Scope* parent) {
        auto it = derivedCache.find(&s);
        if (it != derivedCache.end())
            return it->second;
        DerivedInfo info;
        const SelectCore& c = s.cores.front();
        Scope sc = coreScope(c, parent);
        for (const auto& item : c.items) {
            if (item.expr->kind == ExprKind::Star) {
                auto cols = expandStar(*item.expr, sc);
                if (!cols) {
                    info.complete = false;
                    continue;
                }
                info.columns.insert(info.columns.end(), cols->begin(), cols->end());
                continue;
            }
            DerivedColumn col;
            if (item.hasAlias)
                col.name = item.alias;
            else if (item.expr->kind == ExprKind::Column)
                col.name = item.expr->names.back();
            col.key = SqlText::lower(col.name);
            col.type = typeOf(*item.expr, sc);
            col.collated = item.expr->kind == ExprKind::Column && carriesCollation(*item.expr, sc);
            if (col.type == TNull)
                col.type = TUnknown;
            info.columns.push_back(std::move(col));
        }
        return derivedCache.emplace(&s, std::move(info)).first->second;
    }

    int firstColumnType(const Select& s, const Scope& parent) override {
        const DerivedInfo& info = derivedInfo(s, &parent);
        if (info.columns.empty() || !info.complete)
            return TUnknown;
        return info.columns.front().type;
    }

    // ---- guards -----------------------------------------------------------
    //
    // The database decides in which order it checks the conditions of a row: a condition of the
    // client's that an index can answer may run before the row scope has removed the row. An
    // expression that can fail (a conversion, date arithmetic, an escape character, ...) would
    // then fail on a row the caller may not see, and the error, or only the fact of it, would
    // tell about that row. So every expression that can fail, where it may meet a row before
    // the scope has, runs behind a guard: CASE WHEN <the scope condition of the rows it may
    // see> THEN <expression> END, which SQLite evaluates lazily. Positions that only ever see
    // rows that passed the WHERE clause (the outer select list, GROUP BY, HAVING, ORDER BY, the
    // values of an UPDATE) need none, nor does a failing expression of constants alone at the
    // top of the WHERE clause: SQLite evaluates those once, before any row.

    enum class Guard {
        Off,         // rows here have passed every condition
        Filter,      // the WHERE clause: guard what reads a row
        Conditional, // evaluated or not depending on a row: guard everything that can fail
    };
    Guard guardMode = Guard::Off;

    struct GuardMode {
        GuardMode(Emitter& e, Guard g)
            : emitter(e)
            , saved(e.guardMode) {
            e.guardMode = g;
        }
        ~GuardMode() { emitter.guardMode = saved; }
        GuardMode(const GuardMode&) = delete;
        GuardMode& operator=(const GuardMode&) = delete;
        Emitter& emitter;
        Guard saved;
    };

    // Select statements being emitted, outermost first; 1 while the statement's own select
    // list is written.
    int selectDepth = 0;
    // Set while the FROM clause of a core whose conditions need guards is written: its derived
    // tables are then run on their own, so their rows have passed their scope before any
    // expression of the outer query reads them.
    bool opaqueDerived = false;

    // Functions whose translation can fail on some value.
    static bool functionMayFail(const std::string& f) {
        static const char* const kFailing[] = {"year",      "month",     "day",     "substring",
                                               "left",      "right",     "replace", "abs",
                                               "charindex", "datalength"};
        for (const char* name : kFailing) {
            if (f == name)
                return true;
        }
        return false;
    }

    // Whether this node itself (not counting its operands) is written as something that can
    // fail, or is a subquery holding something that can.
    bool mayFail(const Expr& e, const Scope& sc) {
        switch (e.kind) {
        case ExprKind::Function:
            return functionMayFail(e.text);
        case ExprKind::DatePart:
            return true;
        case ExprKind::Convert:
            return convertMayFail(e, typeOf(*e.args[0], sc));
        case ExprKind::Binary:
            if (e.text == "+" || e.text == "-") {
                const int tl = typeOf(*e.args[0], sc);
                const int tr = typeOf(*e.args[1], sc);
                if (e.text == "-")
                    return tl == TDate;
                if (tl == TDate || tr == TDate)
                    return true;
                if (tl == TText || tr == TText)
                    return false;
                return !((isNumeric(tl) || tl == TNull) && (isNumeric(tr) || tr == TNull));
            }
            return false;
        case ExprKind::Like:
            return e.args.size() > 2 || !(e.args[1]->kind == ExprKind::String &&
                                          e.args[1]->text.find('[') == std::string::npos);
        case ExprKind::InSelect:
        case ExprKind::Exists:
        case ExprKind::Subquery:
            return selectMayFail(*e.select);
        default:
            return false;
        }
    }

    static bool convertMayFail(const Expr& e, int sourceType) {
        switch (e.castType.kind) {
        case TypeSpec::Text:
        case TypeSpec::FixedText:
            return sourceType == TDate;
        case TypeSpec::Date:
            return !isLiteral(*e.args[0]) && sourceType != TDate;
        case TypeSpec::Integer:
            return sourceType != TInteger;
        case TypeSpec::Real:
        case TypeSpec::Decimal:
            return false;
        }
        return true;
    }

    // The same question without types, for a whole tree: true when anything in it might fail.
    // Errs on the side of true (a "+" of unknown operands counts).
    static bool treeMayFail(const Expr* e) {
        if (!e)
            return false;
        switch (e->kind) {
        case ExprKind::Function:
            if (functionMayFail(e->text))
                return true;
            break;
        case ExprKind::DatePart:
        case ExprKind::Convert:
            return true;
        case ExprKind::Binary:
            if (e->text == "+" || e->text == "-")
                return true;
            break;
        case ExprKind::Like:
            return true;
        default:
            break;
        }
        if (e->select && selectMayFail(*e->select))
            return true;
        for (const auto& a : e->args) {
            if (treeMayFail(a.get()))
                return true;
        }
        return false;
    }

    static bool fromMayFail(const TableRef& r) {
        switch (r.kind) {
        case TableRef::Table:
            return false;
        case TableRef::Derived:
            return selectMayFail(*r.derived);
        case TableRef::Join:
            return treeMayFail(r.on.get()) || fromMayFail(*r.left) || fromMayFail(*r.right);
        case TableRef::Group:
            return fromMayFail(*r.inner);
        }
        return true;
    }

    static bool selectMayFail(const Select& s) {
        for (const SelectCore& c : s.cores) {
            for (const auto& it : c.items) {
                if (treeMayFail(it.expr.get()))
                    return true;
            }
            for (const auto& f : c.from) {
                if (fromMayFail(*f))
                    return true;
            }
            for (const auto& g : c.groupBy) {
                if (treeMayFail(g.get()))
                    return true;
            }
            if (treeMayFail(c.where.get()) || treeMayFail(c.having.get()))
                return true;
        }
        for (const auto& o : s.orderBy) {
            if (treeMayFail(o.expr.get()))
                return true;
        }
        return false;
    }

    // Whether an aggregate (not a window) is computed in this expression, outside subqueries.
    static bool hasAggregate(const Expr& e) {
        if (e.kind == ExprKind::Function && !e.hasOver &&
            (e.text == "count" || e.text == "sum" || e.text == "min" || e.text == "max" ||
             e.text == "avg"))
            return true;
        for (const auto& a : e.args) {
            if (hasAggregate(*a))
                return true;
        }
        return false;
    }

    // Nodes under which evaluation depends on a row: a CASE, either side of an OR, the later
    // arguments of COALESCE and its kind, the items of an IN list (SQLite builds that list on
    // first use).
    static bool startsCondition(const Expr& e) {
        switch (e.kind) {
        case ExprKind::Case:
        case ExprKind::InList:
            return true;
        case ExprKind::Binary:
            return e.text == "OR";
        case ExprKind::Function:
            return e.text == "isnull" || e.text == "coalesce" || e.text == "nullif";
        default:
            return false;
        }
    }

    std::string sourceGuard(const Source& src) const {
        if (src.derived)
            return {};
        return SqlScope::guard(*ctx.info, src.table, SqlText::quoteIdent(src.emitName),
                               src.nullable);
    }

    static std::string andAll(const std::vector<std::string>& parts) {
        std::string s;
        for (const auto& p : parts) {
            if (p.empty())
                continue;
            if (!s.empty())
                s += " AND ";
            s += p;
        }
        return s;
    }

    // The scope condition of every scoped table a name can reach from here; a source hidden by
    // a nearer one of the same name cannot be named and is left out (a subquery that could read
    // it is itself guarded where it stands).
    std::string visibleGuard(const Scope& sc) const {
        std::vector<std::string> parts;
        std::vector<std::string> seen;
        for (const Scope* s = &sc; s; s = s->parent) {
            for (const auto& src : s->sources) {
                const std::string name = SqlText::lower(src.emitName);
                if (std::find(seen.begin(), seen.end(), name) != seen.end())
                    continue;
                seen.push_back(name);
                parts.push_back(sourceGuard(src));
            }
        }
        return andAll(parts);
    }

    // The scope condition of the tables `e` reads, when every column it names resolves to one
    // source; false (guard unknown) for a subquery or a name that may belong to several.
    bool referencesOnlyResolved(const Expr& e, const Scope& sc, std::string& guard) const {
        std::vector<const Source*> used;
        if (!collectReferences(e, sc, used))
            return false;
        std::vector<std::string> parts;
        for (const Source* src : used)
            parts.push_back(sourceGuard(*src));
        guard = andAll(parts);
        return true;
    }

    static bool collectReferences(const Expr& e, const Scope& sc,
                                  std::vector<const Source*>& used) {
        if (e.select)
            return false;
        if (e.kind == ExprKind::Column) {
            const Source* src = nullptr;
            if (e.names.size() >= 2)
                src = findQualified(sc, SqlText::lower(e.names[e.names.size() - 2]), nullptr);
            else if (sc.sources.size() == 1 && !sc.parent)
                src = &sc.sources.front();
            if (!src)
                return false;
            if (std::find(used.begin(), used.end(), src) == used.end())
                used.push_back(src);
            return true;
        }
        for (const auto& a : e.args) {
            if (!collectReferences(*a, sc, used))
                return false;
        }
        return true;
    }

    // ---- literals ---------------------------------------------------------

    std::string dateLiteral(const Expr& lit, int style = 0) const {
        std::optional<SqlDateTime> d;
        if (lit.kind == ExprKind::String) {
            d = SqlDateTime::parse(lit.text, style);
            if (!d)
                throw SqlSyntaxError(lit.pos,
                                     "cannot convert '" + lit.text.substr(0, 40) + "' to a date");
        } else {
            d = SqlDateTime::fromDays(std::strtod(lit.text.c_str(), nullptr));
            if (!d)
                throw SqlSyntaxError(lit.pos, "number out of the date range");
        }
        return dialect.dateLiteral(d->toStoreText());
    }

    static bool isLiteral(const Expr& e) {
        return e.kind == ExprKind::String || e.kind == ExprKind::Number;
    }

    // ---- expressions ------------------------------------------------------

    std::string expr(const Expr& e, const Scope& sc, bool dateHint = false) {
        if (guardMode == Guard::Off || !dialect.guardsRowScope())
            return unguarded(e, sc, dateHint);
        if (mayFail(e, sc)) {
            std::string guard;
            if (guardMode == Guard::Conditional || !referencesOnlyResolved(e, sc, guard))
                guard = visibleGuard(sc);
            GuardMode plain(*this, Guard::Off);
            std::string inner = unguarded(e, sc, dateHint);
            if (guard.empty())
                return inner;
            return "(CASE WHEN " + guard + " THEN " + inner + " END)";
        }
        if (guardMode == Guard::Filter && startsCondition(e)) {
            GuardMode conditional(*this, Guard::Conditional);
            return unguarded(e, sc, dateHint);
        }
        return unguarded(e, sc, dateHint);
    }

    std::string unguarded(const Expr& e, const Scope& sc, bool dateHint) {
        switch (e.kind) {
        case ExprKind::Column:
            return columnSql(e, sc);
        case ExprKind::Star:
            throw SqlSyntaxError(e.pos, "'*' is not allowed here");
        case ExprKind::String:
            return dateHint ? dateLiteral(e) : dialect.string(e.text);
        case ExprKind::Number:
            return dateHint ? dateLiteral(e) : e.text;
        case ExprKind::Null:
            return "NULL";
        case ExprKind::Param: {
            auto it = std::find(out.parameters.begin(), out.parameters.end(), e.text);
            if (it == out.parameters.end())
                it = out.parameters.insert(out.parameters.end(), e.text);
            return dialect.parameter(e.text,
                                     static_cast<std::size_t>(it - out.parameters.begin()) + 1);
        }
        case ExprKind::Unary:
            return unary(e, sc, dateHint);
        case ExprKind::Binary:
            return binary(e, sc);
        case ExprKind::Compare:
            return compare(e, sc);
        case ExprKind::Like:
            return like(e, sc);
        case ExprKind::Between:
            return between(e, sc);
        case ExprKind::InList:
            return inList(e, sc);
        case ExprKind::InSelect: {
            Scope inner;
            return "(" + expr(*e.args[0], sc) + (e.negated ? " NOT IN (" : " IN (") +
                   select(*e.select, &sc, nullptr, nullptr) + "))";
        }
        case ExprKind::Exists:
            return std::string(e.negated ? "(NOT EXISTS (" : "(EXISTS (") +
                   select(*e.select, &sc, nullptr, nullptr) + "))";
        case ExprKind::IsNull: {
            std::string v = expr(*e.args[0], sc);
            // PostgreSQL cannot type a parameter bound without a type from IS NULL alone.
            if (dialect.postgres() && e.args[0]->kind == ExprKind::Param)
                v = "CAST(" + v + " AS text)";
            return "(" + v + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        }
        case ExprKind::Case:
            return caseExpr(e, sc, dateHint);
        case ExprKind::Function:
            return functions.function(e, sc, dateHint);
        case ExprKind::DatePart:
            return functions.datePart(e, sc);
        case ExprKind::Convert:
            return convert(e, sc);
        case ExprKind::Subquery:
            return "(" + select(*e.select, &sc, nullptr, nullptr) + ")";
        }
        throw SqlSyntaxError(e.pos, "unsupported expression");
    }

    std::string unary(const Expr& e, const Scope& sc, bool dateHint) {
        const Expr& a = *e.args[0];
        if (e.text == "NOT")
            return "(NOT " + expr(a, sc) + ")";
        if (e.text == "+")
            return expr(a, sc, dateHint);
        if (a.kind == ExprKind::Number) {
            if (dateHint) {
                Expr neg;
                neg.kind = ExprKind::Number;
                neg.pos = a.pos;
                neg.text = "-" + a.text;
                return dateLiteral(neg);
            }
            return "-" + a.text;
        }
        return "(- " + expr(a, sc) + ")";
    }

    // Joins a long AND/OR list as a balanced tree of parentheses, so that
    // SQLite's parse depth grows with the logarithm of the list length.
    static std::string balanced(const std::vector<std::string>& parts, std::size_t from,
                                std::size_t to, const char* op) {
        if (to - from == 1)
            return parts[from];
        if (to - from <= 4) {
            std::string s = "(";
            for (std::size_t k = from; k < to; ++k) {
                if (k > from)
                    s += op;
                s += parts[k];
            }
            return s + ")";
        }
        const std::size_t mid = from + (to - from) / 2;
        return "(" + balanced(parts, from, mid, op) + op + balanced(parts, mid, to, op) + ")";
    }

    std::string binary(const Expr& e, const Scope& sc) {
        if (e.text == "AND" || e.text == "OR") {
            std::vector<std::string> parts;
            parts.reserve(e.args.size());
            for (const auto& a : e.args)
                parts.push_back(expr(*a, sc));
            return balanced(parts, 0, parts.size(), e.text == "AND" ? " AND " : " OR ");
        }
        const Expr& l = *e.args[0];
        const Expr& r = *e.args[1];
        const int tl = typeOf(l, sc);
        const int tr = typeOf(r, sc);
        if (e.text == "+") {
            if (tl == TDate && tr == TDate)
                throw SqlSyntaxError(e.pos, "unsupported construct: adding two dates");
            if (tl == TDate || tr == TDate) {
                const Expr& dateSide = tl == TDate ? l : r;
                const Expr& numSide = tl == TDate ? r : l;
                if (typeOf(numSide, sc) == TText)
                    throw SqlSyntaxError(e.pos, "unsupported construct: adding text to a date");
                if (dialect.postgres())
                    return "qd.dateadd('day', " + expr(numSide, sc) + ", " + expr(dateSide, sc) +
                           ")";
                return "qd_dateadd('day', " + expr(numSide, sc) + ", " + expr(dateSide, sc) + ")";
            }
            if (tl == TText || tr == TText)
                return "(" + expr(l, sc) + " || " + expr(r, sc) + ")";
            if ((isNumeric(tl) || tl == TNull) && (isNumeric(tr) || tr == TNull))
                return "(" + expr(l, sc) + " + " + expr(r, sc) + ")";
            return (dialect.postgres() ? "qd.add(" : "qd_add(") + expr(l, sc) + ", " + expr(r, sc) +
                   ")";
        }
        if (e.text == "-") {
            if (tl == TDate) {
                if (tr == TDate || tr == TText)
                    throw SqlSyntaxError(e.pos, "unsupported construct: subtracting from a date");
                return (dialect.postgres() ? "qd.dateadd('day', (- " : "qd_dateadd('day', (- ") +
                       expr(r, sc) + "), " + expr(l, sc) + ")";
            }
            if (tr == TDate)
                throw SqlSyntaxError(e.pos, "unsupported construct: subtracting a date");
        }
        if (tl == TDate || tr == TDate)
            throw SqlSyntaxError(e.pos, "unsupported construct: arithmetic on a date");
        return "(" + expr(l, sc) + " " + e.text + " " + expr(r, sc) + ")";
    }

    // Whether a comparison between these operands needs an explicit
    // case-insensitive collation: neither is a column (columns carry the
    // store's NOCASE collation) and both may be texts.
    // True for a reference to a stored column (or to a derived-table column that
    // is one): such values compare with the store's NOCASE collation.
    bool carriesCollation(const Expr& e, const Scope& sc) const {
        if (e.kind != ExprKind::Column)
            return false;
        const std::string name = SqlText::lower(e.names.back());
        auto inDerived = [&name](const Source& src) -> std::optional<bool> {
            for (const auto& c : src.derived->columns) {
                if (c.key == name)
                    return c.collated;
            }
            return std::nullopt;
        };
        if (e.names.size() >= 2) {
            const Source* src =
                findQualified(sc, SqlText::lower(e.names[e.names.size() - 2]), nullptr);
            if (src && src->derived)
                return inDerived(*src).value_or(false);
            return true;
        }
        for (const Scope* s = &sc; s; s = s->parent) {
            bool anyBase = false;
            for (const auto& src : s->sources) {
                if (!src.derived) {
                    anyBase = true;
                    continue;
                }
                if (auto c = inDerived(src))
                    return *c;
            }
            if (anyBase)
                break;
        }
        return true;
    }

    // Whether a comparison between these operands needs an explicit
    // case-insensitive collation: neither carries a column collation and both
    // may be texts.
    bool needsNoCase(const Expr& a, int ta, const Expr& b, int tb, const Scope& sc) const {
        if (carriesCollation(a, sc) || carriesCollation(b, sc))
            return false;
        if (ta == TNull || tb == TNull)
            return false;
        auto textish = [](int t) { return t == TText || t == TUnknown; };
        return textish(ta) && textish(tb);
    }

    // One side of a comparison. Trailing blanks of a text literal do not count
    // in the client's comparisons, so they are dropped.
    std::string operand(const Expr& e, const Scope& sc, bool dates) {
        if (!dates && e.kind == ExprKind::String) {
            const auto end = e.text.find_last_not_of(' ');
            return dialect.string(end == std::string::npos ? std::string()
                                                           : e.text.substr(0, end + 1));
        }
        return expr(e, sc, dates);
    }

    std::string compare(const Expr& e, const Scope& sc) {
        const Expr& l = *e.args[0];
        const Expr& r = *e.args[1];
        const int tl = typeOf(l, sc);
        const int tr = typeOf(r, sc);
        const bool dates = tl == TDate || tr == TDate;
        std::string ls = operand(l, sc, dates);
        std::string rs = operand(r, sc, dates);
        if (dialect.postgres()) {
            // A number compared with a text compares as text in the SQLite store (the column's
            // affinity); PostgreSQL has no such comparison, so the constant is written as text.
            if (tl == TText && r.kind == ExprKind::Number)
                rs = dialect.string(r.text);
            if (tr == TText && l.kind == ExprKind::Number)
                ls = dialect.string(l.text);
            if (!dates && textish(tl) && textish(tr)) {
                const bool lc = carriesCollation(l, sc);
                const bool rc = carriesCollation(r, sc);
                if (!lc && noCaseOperand(l, tl, !rc, tr))
                    ls = dialect.noCase(ls);
                if (!rc && noCaseOperand(r, tr, !lc, tl))
                    rs = dialect.noCase(rs);
            }
        } else if (!dates && needsNoCase(l, tl, r, tr, sc)) {
            rs += " COLLATE NOCASE";
        }
        return "(" + ls + " " + e.text + " " + rs + ")";
    }

    static bool textish(int t) { return t == TText || t == TUnknown; }

    // Whether one side of a PostgreSQL comparison of texts needs a cast to citext: a text
    // constant takes the other side's type on its own, other texts compare with case unless
    // cast. A parameter takes the type of its first use, which may be another, so it is cast
    // when the other side is known to be text. `alone`: the other side carries no column
    // collation either.
    static bool noCaseOperand(const Expr& e, int t, bool alone, int otherType) {
        if (alone)
            return true;
        if (e.kind == ExprKind::String || e.kind == ExprKind::Null)
            return false;
        if (e.kind == ExprKind::Param)
            return otherType == TText;
        return t == TText;
    }

    std::string like(const Expr& e, const Scope& sc) {
        if (dialect.postgres())
            return likePostgres(e, sc);
        const Expr& v = *e.args[0];
        const Expr& p = *e.args[1];
        const bool nativeOk = p.kind == ExprKind::String && p.text.find('[') == std::string::npos;
        if (nativeOk) {
            std::string s = "(" + expr(v, sc) + (e.negated ? " NOT LIKE " : " LIKE ") + expr(p, sc);
            if (e.args.size() > 2)
                s += " ESCAPE " + expr(*e.args[2], sc);
            return s + ")";
        }
        std::string s = "qd_like(" + expr(v, sc) + ", " + expr(p, sc);
        if (e.args.size() > 2)
            s += ", " + expr(*e.args[2], sc);
        s += ")";
        return e.negated ? "(NOT " + s + ")" : s;
    }

    // LIKE on PostgreSQL: a constant pattern becomes a case-insensitive regular expression at
    // translation (sets and escapes included), any other pattern is matched by qd.like.
    std::string likePostgres(const Expr& e, const Scope& sc) {
        const Expr& v = *e.args[0];
        const Expr& p = *e.args[1];
        const std::string vs = textValue(v, sc);
        std::optional<char32_t> escape;
        bool constant = p.kind == ExprKind::String;
        if (e.args.size() > 2) {
            const Expr& esc = *e.args[2];
            if (esc.kind == ExprKind::String) {
                escape = SqlFunctions::singleCharacter(esc.text);
                if (!escape)
                    throw SqlSyntaxError(esc.pos, "the escape character must be one character");
            } else {
                constant = false;
            }
        }
        if (constant) {
            const std::string re = SqlFunctions::likeRegex(p.text, escape);
            return std::string(e.negated ? "(NOT (" : "((") + vs + " ~* " + dialect.string(re) +
                   "))";
        }
        std::string s = "qd.like(" + vs + ", " + textValue(p, sc);
        if (e.args.size() > 2)
            s += ", " + textValue(*e.args[2], sc);
        s += ")";
        return e.negated ? "(NOT " + s + ")" : s;
    }

    std::string textValue(const Expr& e, const Scope& sc) {
        std::string s = expr(e, sc);
        if (typeOf(e, sc) == TText)
            return s;
        return "CAST(" + s + " AS text)";
    }

    std::string between(const Expr& e, const Scope& sc) {
        const Expr& v = *e.args[0];
        const int tv = typeOf(v, sc);
        const int tlo = typeOf(*e.args[1], sc);
        const int thi = typeOf(*e.args[2], sc);
        const bool dates = tv == TDate || tlo == TDate || thi == TDate;
        std::string vs = expr(v, sc, dates);
        std::string lo = operand(*e.args[1], sc, dates);
        std::string hi = operand(*e.args[2], sc, dates);
        const bool texts =
            !dates && (tv == TText || tv == TUnknown) && !isNumeric(tlo) && !isNumeric(thi);
        if (dialect.postgres()) {
            if (texts) {
                if (!carriesCollation(v, sc))
                    vs = dialect.noCase(vs);
                if (noCaseOperand(*e.args[1], tlo, false, tv))
                    lo = dialect.noCase(lo);
                if (noCaseOperand(*e.args[2], thi, false, tv))
                    hi = dialect.noCase(hi);
            }
        } else if (texts && !carriesCollation(v, sc)) {
            vs = "(" + vs + " COLLATE NOCASE)";
        }
        return "(" + vs + (e.negated ? " NOT BETWEEN " : " BETWEEN ") + lo + " AND " + hi + ")";
    }

    std::string inList(const Expr& e, const Scope& sc) {
        const Expr& v = *e.args[0];
        const int tv = typeOf(v, sc);
        bool dates = tv == TDate;
        bool numericItems = false;
        for (std::size_t k = 1; k < e.args.size(); ++k) {
            const int t = typeOf(*e.args[k], sc);
            numericItems |= isNumeric(t);
        }
        std::string vs = expr(v, sc);
        const bool texts = !dates && (tv == TText || tv == TUnknown) && !numericItems;
        if (texts && !carriesCollation(v, sc))
            vs = dialect.postgres() ? dialect.noCase(vs) : "(" + vs + " COLLATE NOCASE)";
        std::string s = "(" + vs + (e.negated ? " NOT IN (" : " IN (");
        for (std::size_t k = 1; k < e.args.size(); ++k) {
            if (k > 1)
                s += ", ";
            std::string item = operand(*e.args[k], sc, dates);
            if (texts && dialect.postgres() &&
                noCaseOperand(*e.args[k], typeOf(*e.args[k], sc), false, tv))
                item = dialect.noCase(item);
            s += item;
        }
        return s + "))";
    }

    std::string caseExpr(const Expr& e, const Scope& sc, bool dateHint) {
        const bool dates = dateHint || typeOf(e, sc) == TDate;
        std::string s = "(CASE";
        std::size_t k = 0;
        bool operandDate = false;
        if (e.hasOperand) {
            const Expr& op = *e.args[0];
            const int t = typeOf(op, sc);
            operandDate = t == TDate;
            std::string os = expr(op, sc);
            if (!carriesCollation(op, sc) && (t == TText || t == TUnknown))
                os = dialect.postgres() ? dialect.noCase(os) : "(" + os + " COLLATE NOCASE)";
            s += " " + os;
            k = 1;
        }
        const std::size_t pairsEnd = e.args.size() - (e.hasElse ? 1 : 0);
        for (; k + 1 < pairsEnd + 1 && k < pairsEnd; k += 2) {
            s += " WHEN " + expr(*e.args[k], sc, operandDate);
            s += " THEN " + expr(*e.args[k + 1], sc, dates);
        }
        if (e.hasElse)
            s += " ELSE " + expr(*e.args.back(), sc, dates);
        return s + " END)";
    }

    std::string convert(const Expr& e, const Scope& sc) {
        // The same choices on both databases; PostgreSQL has its own type names and reaches the
        // helpers (dates read in the client's forms and styles, whole numbers truncated, dates
        // written in a style) in schema qd.
        const bool pg = dialect.postgres();
        const std::string helper = pg ? "qd." : "qd_";
        const char* text = pg ? " AS text)" : " AS TEXT)";
        const Expr& x = *e.args[0];
        const int tx = typeOf(x, sc);
        const TypeSpec& ts = e.castType;
        if ((ts.kind == TypeSpec::Text || ts.kind == TypeSpec::FixedText) && ts.length > 8000)
            throw SqlSyntaxError(e.pos, "character length exceeds 8000");
        switch (ts.kind) {
        case TypeSpec::Text:
        case TypeSpec::FixedText: {
            std::string core;
            if (tx == TDate) {
                const int style = e.hasStyle ? e.style : 0;
                if (!SqlDateTime().format(style))
                    throw SqlSyntaxError(e.pos, "unsupported date style " + std::to_string(style));
                core =
                    helper + "date_text(" + expr(x, sc, true) + ", " + std::to_string(style) + ")";
            } else if (x.kind == ExprKind::String && ts.kind == TypeSpec::Text) {
                std::string v = x.text;
                if (ts.length > 0 && v.size() > static_cast<std::size_t>(ts.length))
                    return "substr(" + dialect.string(v) + ", 1, " + std::to_string(ts.length) +
                           ")";
                return pg ? "CAST(" + dialect.string(v) + text : dialect.string(v);
            } else if (tx == TText && ts.kind == TypeSpec::Text && ts.length < 0) {
                return expr(x, sc);
            } else {
                core = "CAST(" + expr(x, sc) + text;
            }
            if (ts.kind == TypeSpec::FixedText)
                return (pg ? "rpad(" : "qd_char(") + core + ", " + std::to_string(ts.length) + ")";
            if (ts.length < 0)
                return core;
            return "substr(" + core + ", 1, " + std::to_string(ts.length) + ")";
        }
        case TypeSpec::Date: {
            const int style = e.hasStyle ? e.style : 0;
            if (isLiteral(x))
                return dateLiteral(x, style);
            if (tx == TDate)
                return expr(x, sc, true);
            return helper + "datetime(" + expr(x, sc) + ", " + std::to_string(style) + ")";
        }
        case TypeSpec::Integer:
            if (tx == TInteger)
                return expr(x, sc);
            return helper + "int(" + expr(x, sc) + ")";
        case TypeSpec::Real:
            return "CAST(" + expr(x, sc) + (pg ? " AS double precision)" : " AS REAL)");
        case TypeSpec::Decimal:
            if (pg)
                return "CAST(round(CAST(" + expr(x, sc) + " AS numeric), " +
                       std::to_string(ts.scale) + ") AS double precision)";
            return "round(CAST(" + expr(x, sc) + " AS REAL), " + std::to_string(ts.scale) + ")";
        }
        throw SqlSyntaxError(e.pos, "unsupported conversion");
    }

    // ---- queries ----------------------------------------------------------

    std::string orderTerms(const std::vector<OrderItem>& items, const Scope& sc, bool compound) {
        std::string s;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (k)
                s += ", ";
            const Expr& x = *items[k].expr;
            std::string term = expr(x, sc);
            if (compound && dialect.postgres())
                term = compoundOrderTerm(x, sc, term);
            if (!compound && x.kind != ExprKind::Number) {
                int t = typeOf(x, sc);
                bool column = carriesCollation(x, sc);
                const SelectItem* aliased = nullptr;
                if (column && x.names.size() == 1 && sc.items) {
                    // A select-list alias: order by what it names.
                    for (const auto& it : *sc.items) {
                        if (it.hasAlias && SqlText::lower(it.alias) == SqlText::lower(x.names[0])) {
                            column = carriesCollation(*it.expr, sc);
                            t = it.expr->kind == ExprKind::Star ? TUnknown : typeOf(*it.expr, sc);
                            aliased = &it;
                            break;
                        }
                    }
                }
                const bool noCase = !column && (t == TText || t == TUnknown);
                if (!dialect.postgres()) {
                    if (noCase)
                        term += " COLLATE NOCASE";
                } else if (aliased) {
                    // PostgreSQL names an output column only as a bare name, spelled as the
                    // select list wrote it; to sort it without case it sorts the expression.
                    term = dialect.resultName(aliased->alias);
                    if (noCase && !distinctItems)
                        term = dialect.noCase(expr(*aliased->expr, sc));
                } else if (noCase && !distinctItems) {
                    term = dialect.noCase(term);
                }
            }
            s += term + dialect.orderDirection(items[k].desc);
        }
        return s;
    }

    // An ORDER BY term after UNION, EXCEPT or INTERSECT: PostgreSQL sorts these by output
    // column only, named as the first query's select list spells it.
    std::string compoundOrderTerm(const Expr& x, const Scope& sc, const std::string& term) {
        if (x.kind != ExprKind::Column || !sc.items)
            return term;
        const std::string key = SqlText::lower(x.names.back());
        for (const auto& it : *sc.items) {
            std::string name;
            if (it.hasAlias)
                name = it.alias;
            else if (it.expr->kind == ExprKind::Column)
                name = it.expr->names.back();
            if (!name.empty() && SqlText::lower(name) == key)
                return dialect.resultName(name);
        }
        return term;
    }

    // Set while the terms of a SELECT DISTINCT are sorted: PostgreSQL sorts those only by what
    // the select list holds, so computed texts sort with case there.
    bool distinctItems = false;

    std::string tableRef(const TableRef& r, const Scope& sc, const Scope* parent, bool rightSide) {
        switch (r.kind) {
        case TableRef::Table: {
            const std::string mapped = mapTable(r.names);
            std::string scoped =
                SqlScope::fromItem(*ctx.info, mapped, r.alias, &SqlText::quoteIdent);
            if (!scoped.empty())
                return scoped;
            std::string s = storedTable(mapped);
            if (!r.alias.empty())
                s += " AS " + dialect.name(r.alias);
            return s;
        }
        case TableRef::Derived: {
            const bool opaque = opaqueDerived;
            std::string inner = select(*r.derived, parent, nullptr, nullptr);
            // LIMIT keeps SQLite from merging the derived table into the outer query or
            // pushing the outer conditions down into it.
            const SelectCore& last = r.derived->cores.back();
            if (opaque && dialect.guardsRowScope() &&
                !(r.derived->cores.size() == 1 && last.hasTop))
                inner += " LIMIT -1";
            return "(" + inner + ") AS " + dialect.name(r.alias);
        }
        case TableRef::Join: {
            std::string s = tableRef(*r.left, sc, parent, false) + " " + r.joinType + " " +
                            tableRef(*r.right, sc, parent, true);
            if (r.on) {
                // A join condition may run on a row of either side before its scope has.
                GuardMode conditional(*this, Guard::Conditional);
                s += " ON " + expr(*r.on, sc);
            }
            return s;
        }
        case TableRef::Group:
            if (rightSide)
                return "(" + tableRef(*r.inner, sc, parent, false) + ")";
            return tableRef(*r.inner, sc, parent, false);
        }
        return {};
    }

    std::string core(const SelectCore& c, const Scope* parent, const std::vector<bool>* dateTargets,
                     std::vector<SqlResultColumn>* columns, const std::vector<OrderItem>* orderBy) {
        Scope sc = coreScope(c, parent);
        sc.items = &c.items;
        // The statement's own select list sees only rows that passed everything; the select
        // list of a derived table or subquery may be merged into an outer condition.
        const bool outermost = selectDepth <= 1;
        bool guarded = treeMayFail(c.where.get());
        for (const auto& f : c.from)
            guarded = guarded || fromMayFail(*f);
        if (!outermost) {
            for (const auto& it : c.items)
                guarded = guarded || treeMayFail(it.expr.get());
        }
        std::string s = c.distinct ? "SELECT DISTINCT " : "SELECT ";
        const std::vector<std::string> noCaseGroups = postgresNoCaseGroups(c, sc);
        GuardMode itemsMode(*this, outermost ? Guard::Off : Guard::Conditional);
        for (std::size_t k = 0; k < c.items.size(); ++k) {
            const SelectItem& it = c.items[k];
            if (k)
                s += ", ";
            const Expr& x = *it.expr;
            if (x.kind == ExprKind::Star) {
                if (x.names.empty()) {
                    if (c.from.empty())
                        throw SqlSyntaxError(x.pos, "'*' needs a FROM clause");
                    s += "*";
                } else {
                    const Source* src = findQualified(sc, SqlText::lower(x.names.back()), nullptr);
                    if (!src)
                        throw SqlSyntaxError(x.pos, "unknown table '" + x.names.back() + "'");
                    s += dialect.name(src->emitName) + ".*";
                }
                if (columns)
                    starColumns(x, sc, *columns);
                continue;
            }
            const bool hint = dateTargets && k < dateTargets->size() && (*dateTargets)[k];
            {
                // A value computed from a group's aggregate only exists once the group's rows
                // have passed; a guard there would also read a column of no row at all when
                // the group is empty.
                GuardMode item(*this, hasAggregate(x) ? Guard::Off : guardMode);
                std::string v = expr(x, sc, hint);
                if (std::find(noCaseGroups.begin(), noCaseGroups.end(), v) != noCaseGroups.end())
                    v = dialect.noCase(v);
                s += v;
            }
            std::string name;
            if (it.hasAlias)
                name = it.alias;
            else if (x.kind == ExprKind::Column)
                name = x.names.back();
            // Spelled as written: the client reads these names back, from the statement or
            // through a derived table's "*".
            if (!name.empty())
                s += " AS " + dialect.resultName(name);
            if (columns) {
                int t = typeOf(x, sc);
                if (hint)
                    t = TDate;
                columns->push_back({name, toPublic(t), false});
            }
        }
        if (!c.from.empty()) {
            s += " FROM ";
            const bool savedOpaque = std::exchange(opaqueDerived, guarded);
            for (std::size_t k = 0; k < c.from.size(); ++k) {
                if (k)
                    s += ", ";
                s += tableRef(*c.from[k], sc, parent, false);
            }
            opaqueDerived = savedOpaque;
        }
        if (c.where) {
            GuardMode filter(*this, Guard::Filter);
            s += " WHERE " + expr(*c.where, sc);
        }
        GuardMode afterFilter(*this, Guard::Off);
        if (!c.groupBy.empty()) {
            s += " GROUP BY ";
            for (std::size_t k = 0; k < c.groupBy.size(); ++k) {
                if (k)
                    s += ", ";
                const Expr& gb = *c.groupBy[k];
                std::string g = expr(gb, sc);
                if (std::find(noCaseGroups.begin(), noCaseGroups.end(), g) != noCaseGroups.end())
                    g = dialect.noCase(g);
                s += g;
                const int t = typeOf(gb, sc);
                // Groups of texts ignore case, as the client's server forms them (PostgreSQL:
                // see postgresNoCaseGroups).
                if (!carriesCollation(gb, sc) && t == TText && !dialect.postgres())
                    s += " COLLATE NOCASE";
            }
        }
        if (c.having)
            s += " HAVING " + expr(*c.having, sc);
        if (orderBy && !orderBy->empty()) {
            const bool savedDistinct = std::exchange(distinctItems, c.distinct);
            s += " ORDER BY " + orderTerms(*orderBy, sc, false);
            distinctItems = savedDistinct;
        }
        if (c.hasTop)
            s += " LIMIT " + std::to_string(c.top);
        return s;
    }

    // PostgreSQL: the GROUP BY terms that are computed texts and can be grouped without case.
    // PostgreSQL matches select-list items against GROUP BY terms as written, so such a term is
    // cast to citext in the GROUP BY and in every item that is the same expression; when an
    // item only contains it (an item that would then read an ungrouped value) it stays as it
    // is and groups with case.
    std::vector<std::string> postgresNoCaseGroups(const SelectCore& c, const Scope& sc) {
        std::vector<std::string> out;
        if (!dialect.postgres() || c.groupBy.empty())
            return out;
        std::vector<std::string> items;
        for (const auto& it : c.items) {
            if (it.expr->kind != ExprKind::Star)
                items.push_back(expr(*it.expr, sc));
        }
        for (const auto& gb : c.groupBy) {
            if (carriesCollation(*gb, sc) || typeOf(*gb, sc) != TText)
                continue;
            const std::string g = expr(*gb, sc);
            const bool embedded = std::any_of(items.begin(), items.end(), [&g](const auto& i) {
                return i != g && i.find(g) != std::string::npos;
            });
            if (!embedded)
                out.push_back(g);
        }
        return out;
    }

    void starColumns(const Expr& star, const Scope& sc, std::vector<SqlResultColumn>& cols) {
        auto pushDerived = [&cols](const DerivedInfo& info) {
            for (const auto& c : info.columns)
                cols.push_back({c.name, toPublic(c.type), false});
        };
        if (!star.names.empty()) {
            const Source* src = findQualified(sc, SqlText::lower(star.names.back()), nullptr);
            if (src && src->derived && src->derived->complete)
                pushDerived(*src->derived);
            else
                cols.push_back({star.names.back(), SqlValueType::Unknown, true});
            return;
        }
        for (const auto& src : sc.sources) {
            if (src.derived && src.derived->complete)
                pushDerived(*src.derived);
            else
                cols.push_back({src.emitName, SqlValueType::Unknown, true});
        }
    }

    std::string select(const Select& s, const Scope* parent, const std::vector<bool>* dateTargets,
                       std::vector<SqlResultColumn>* columns) {
        ++selectDepth;
        std::string sql = selectAtDepth(s, parent, dateTargets, columns);
        --selectDepth;
        return sql;
    }

    std::string selectAtDepth(const Select& s, const Scope* parent,
                              const std::vector<bool>* dateTargets,
                              std::vector<SqlResultColumn>* columns) {
        if (s.cores.size() == 1)
            return core(s.cores[0], parent, dateTargets, columns, &s.orderBy);
        std::string sql;
        for (std::size_t k = 0; k < s.cores.size(); ++k) {
            if (k)
                sql += " " + s.ops[k - 1] + " ";
            std::string part =
                core(s.cores[k], parent, dateTargets, k == 0 ? columns : nullptr, nullptr);
            if (s.cores[k].hasTop)
                part = "SELECT * FROM (" + part + (dialect.postgres() ? ") AS qd_top" : ")");
            sql += part;
        }
        if (!s.orderBy.empty()) {
            Scope sc = coreScope(s.cores[0], parent);
            sc.items = &s.cores[0].items;
            sql += " ORDER BY " + orderTerms(s.orderBy, sc, true);
        }
        return sql;
    }

    // ---- data changes -----------------------------------------------------

    Scope tableScope(const Statement& st, std::string& tableSql) {
        const std::string mapped = mapTable(st.table);
        tableSql = storedTable(mapped);
        out.target = mapped;
        Scope sc;
        Source src;
        src.written = SqlText::lower(st.table.back());
        src.table = SqlText::lower(mapped);
        src.emitName = mapped;
        sc.sources.push_back(std::move(src));
        return sc;
    }

    bool isDateColumn(const std::string& name) const {
        return ctx.info->isDateColumn && ctx.info->isDateColumn(name);
    }

    std::string insert(const Statement& st) {
        std::string table;
        Scope none;
        tableScope(st, table);
        std::string s = "INSERT INTO " + table;
        std::vector<bool> dateTargets;
        if (!st.columns.empty()) {
            s += " (";
            for (std::size_t k = 0; k < st.columns.size(); ++k) {
                if (k)
                    s += ", ";
                s += dialect.name(st.columns[k]);
                dateTargets.push_back(isDateColumn(st.columns[k]));
            }
            s += ")";
        }
        if (st.select) {
            for (const auto& c : st.select->cores) {
                if (!dateTargets.empty() && c.items.size() != dateTargets.size())
                    throw SqlSyntaxError(c.pos, "number of values differs from number of columns");
            }
            return s + " " +
                   select(*st.select, nullptr, dateTargets.empty() ? nullptr : &dateTargets,
                          nullptr);
        }
        s += " VALUES ";
        for (std::size_t r = 0; r < st.rows.size(); ++r) {
            if (r)
                s += ", ";
            s += "(";
            for (std::size_t k = 0; k < st.rows[r].size(); ++k) {
                if (k)
                    s += ", ";
                const bool hint = k < dateTargets.size() && dateTargets[k];
                s += expr(*st.rows[r][k], none, hint);
            }
            s += ")";
        }
        return s;
    }

    std::string update(const Statement& st) {
        std::string table;
        Scope sc = tableScope(st, table);
        std::string s = "UPDATE " + table + " SET ";
        for (std::size_t k = 0; k < st.set.size(); ++k) {
            if (k)
                s += ", ";
            const Assignment& a = st.set[k];
            s += dialect.name(a.column) + " = " + expr(*a.value, sc, isDateColumn(a.column));
        }
        const std::string where =
            SqlScope::writeWhere(*ctx.info, out.target, st.where ? filterWhere(*st.where, sc) : "");
        if (!where.empty())
            s += " WHERE " + where;
        out.scopedWrite = SqlScope::find(*ctx.info, out.target) != nullptr;
        return s;
    }

    // The WHERE clause of an UPDATE or DELETE: its subqueries are not the statement's own
    // select list.
    std::string filterWhere(const Expr& where, const Scope& sc) {
        ++selectDepth;
        GuardMode filter(*this, Guard::Filter);
        std::string s = expr(where, sc);
        --selectDepth;
        return s;
    }

    std::string del(const Statement& st) {
        std::string table;
        Scope sc = tableScope(st, table);
        std::string s = "DELETE FROM " + table;
        const std::string where =
            SqlScope::writeWhere(*ctx.info, out.target, st.where ? filterWhere(*st.where, sc) : "");
        if (!where.empty())
            s += " WHERE " + where;
        out.scopedWrite = SqlScope::find(*ctx.info, out.target) != nullptr;
        return s;
    }
};

} // namespace

void SqlEmitter::emit(const Statement& statement, const SqlEmitterContext& context,
                      Translation& out) {
    Emitter e(context, out);
    e.statement(statement);
}

} // namespace qd::server
