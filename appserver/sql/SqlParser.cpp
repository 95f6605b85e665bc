/*
 * Parses one SQL statement by recursive descent and returns it as a syntax tree. The text is first
 * turned into a complete token vector; a parser object then walks that vector with a single index,
 * and methods consume tokens by moving it forward. Statement methods call clause methods, which
 * call the expression ladder, and subqueries lead from expressions back to the query methods. Two
 * counters shared by these methods bound recursion and the number of table sources, while the
 * depth stored in tree nodes bounds the height of the result. Input outside the supported grammar
 * ends in a SqlSyntaxError that carries a text position, so no partial tree is returned.
 */
#include "appserver/sql/SqlParser.h"

#include "appserver/sql/SqlText.h"
#include "appserver/sql/SqlTokenizer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace qd::server {

using namespace sqlast;

namespace {

// Words that end an expression or a table source, so they are never taken as
// a bare alias or column name.
constexpr std::string_view kReserved[] = {
    "add",     "all",       "alter",   "and",    "any",
    "as",      "asc",       "between", "by",     "case",
    "collate", "convert",   "create",  "cross",  "current_timestamp",
    "declare", "default",   "delete",  "desc",   "distinct",
    "drop",    "else",      "end",     "escape", "except",
    "exec",    "execute",   "exists",  "for",    "from",
    "full",    "group",     "having",  "in",     "inner",
    "insert",  "intersect", "into",    "is",     "join",
    "left",    "like",      "not",     "null",   "of",
    "on",      "option",    "or",      "order",  "outer",
    "over",    "percent",   "pivot",   "right",  "select",
    "set",     "some",      "table",   "then",   "to",
    "top",     "union",     "unpivot", "update", "values",
    "when",    "where",     "while",   "with",
};

// Holds the state for one statement. The index and counters start at zero and are never reset, so
// an object serves a single call of statement(). Lookahead goes through peekTok() and does not
// move the index, so a method that declines a construct leaves its tokens for the caller.
class Parser {
public:
    explicit Parser(std::vector<SqlToken> tokens)
        : t(std::move(tokens)) {}

    // The first token picks the branch, and each branch stops at the first token it can't use.
    // Leftovers are therefore caught here and not in the branches: in "SELECT 1 2" the 2 is
    // neither an alias nor an operator, so it reaches the final check and is reported.
    Statement statement() {
        Statement st;
        const SqlToken& first = cur();
        if (isWord("select") || isSym("(")) {
            st.kind = Statement::SelectStmt;
            st.select = selectStatement();
        } else if (isWord("insert")) {
            insert(st);
        } else if (isWord("update")) {
            update(st);
        } else if (isWord("delete")) {
            del(st);
        } else if (isWord("exec") || isWord("execute")) {
            exec(st);
        } else if (first.kind == SqlToken::End) {
            throw SqlSyntaxError(first.pos, "empty statement");
        } else {
            throw SqlSyntaxError(first.pos, "unsupported statement '" + first.text +
                                                "' (expected SELECT, INSERT, UPDATE, DELETE "
                                                "or EXEC)");
        }
        // One closing semicolon is optional, but the end of the text must follow it. "SELECT 1;
        // SELECT 2" fails here, as does a doubled semicolon.
        if (isSym(";")) {
            advance();
            if (cur().kind != SqlToken::End)
                throw SqlSyntaxError(cur().pos, "only one statement is allowed");
        }
        if (cur().kind != SqlToken::End)
            unexpected("end of statement");
        return st;
    }

private:
    // Must not be empty, since cur() indexes it unchecked, and its last token is expected to be
    // End. The vector is not changed after construction, so references returned by cur() stay
    // valid across advance().
    std::vector<SqlToken> t;
    std::size_t i = 0;
    // Number of Guard objects alive, which is how deep the guarded methods are currently nested.
    // It goes down again as they return, unlike the table count.
    int nesting = 0;
    int tables = 0; // table sources in the whole statement

    // Counts recursion on the call stack for as long as the object lives. Methods that can
    // re-enter themselves need one somewhere on the cycle, or long nested input could exhaust the
    // stack before any tree node exists for finish() to measure.
    struct Guard {
        Parser& p;
        explicit Guard(Parser& parser)
            : p(parser) {
            // One level of source nesting can cost several guards: a parenthesised expression
            // passes through both expr() and primary(), so "((1))" holds six at its innermost
            // point. If this throws, the destructor does not run and the count stays raised, which
            // has no effect because the exception leaves parse() and ends the parser.
            if (++p.nesting > SqlParser::maxDepth / 2)
                throw SqlSyntaxError(p.cur().pos, "statement nested too deeply");
        }
        ~Guard() { --p.nesting; }
    };

    const SqlToken& cur() const { return t[i]; }
    // Looking beyond the end yields the last token instead of reading out of range, so callers can
    // test a following token without checking how many remain.
    const SqlToken& peekTok(std::size_t n = 1) const { return t[std::min(i + n, t.size() - 1)]; }
    // Stays on the last token once it is reached, so cur() remains valid however often this is
    // called. A loop that skips tokens must therefore stop on End itself, because advancing will
    // not end it.
    void advance() {
        if (i + 1 < t.size())
            ++i;
    }
    // Matches unquoted words only, without regard to case. A quoted identifier has another token
    // kind, so one spelled like a keyword is never taken for it.
    bool isWord(std::string_view w) const {
        return cur().kind == SqlToken::Word && SqlText::equalsNoCase(cur().text, w);
    }
    bool isWordAt(std::size_t n, std::string_view w) const {
        const SqlToken& tk = peekTok(n);
        return tk.kind == SqlToken::Word && SqlText::equalsNoCase(tk.text, w);
    }
    bool isSym(std::string_view s) const {
        return cur().kind == SqlToken::Symbol && cur().text == s;
    }
    bool acceptWord(std::string_view w) {
        if (!isWord(w))
            return false;
        advance();
        return true;
    }
    bool acceptSym(std::string_view s) {
        if (!isSym(s))
            return false;
        advance();
        return true;
    }
    // Does not return, and callers depend on that: they read on as if the expected token were
    // present, and some switch cases have no break after the call.
    [[noreturn]] void unexpected(const std::string& expected) const {
        const SqlToken& tk = cur();
        if (tk.kind == SqlToken::End)
            throw SqlSyntaxError(tk.pos, "unexpected end of text, expected " + expected);
        std::string shown = tk.text;
        if (shown.size() > 40)
            shown = shown.substr(0, 40) + "...";
        throw SqlSyntaxError(tk.pos, "syntax error near '" + shown + "', expected " + expected);
    }
    void expectWord(std::string_view w) {
        if (!acceptWord(w))
            unexpected(std::string(w));
    }
    void expectSym(std::string_view s) {
        if (!acceptSym(s))
            unexpected("'" + std::string(s) + "'");
    }
    // A word usable as an identifier (not a reserved word), or a quoted one.
    bool atIdentifier() const {
        // Quoted names skip the reserved word test, which lets a column or table be called "order"
        // when it is quoted.
        if (cur().kind == SqlToken::QuotedIdent)
            return true;
        return cur().kind == SqlToken::Word && !SqlParser::isReserved(cur().text);
    }
    std::string identifier(const char* what) {
        if (!atIdentifier())
            unexpected(what);
        std::string name = cur().text;
        advance();
        return name;
    }
    // Dotted name a.b.c; empty middle parts (db..table) are allowed.
    std::vector<std::string> dottedName(const char* what) {
        std::vector<std::string> parts;
        parts.push_back(identifier(what));
        // Each pass consumes one dot. When a second dot follows directly, an empty part is stored
        // and that dot is left for the next pass, so db..table gives the three parts "db", "" and
        // "table". Positions in the list thus keep their meaning when a middle part is omitted.
        while (isSym(".")) {
            advance();
            if (isSym(".")) {
                parts.emplace_back();
                continue;
            }
            parts.push_back(identifier(what));
            // Empty parts count too: a.b.c.d passes with four, and a fifth part throws.
            if (parts.size() > 4)
                throw SqlSyntaxError(cur().pos, "name has too many parts");
        }
        return parts;
    }

    // Null pointers count as zero, so optional children such as a missing WHERE or the absent
    // condition of a CROSS JOIN need no separate test.
    static int depthOf(const ExprPtr& e) { return e ? e->depth : 0; }
    static int depthOf(const SelectPtr& s) { return s ? s->depth : 0; }
    // Sets the node's depth to one more than its deepest child, so the children must be attached
    // before the call. This complements Guard: "a + b + c + ..." is built in a loop without
    // recursion, yet every operator makes the tree one level taller, and only this check stops it.
    // Code that later walks the tree recursively can rely on maxDepth as the bound.
    ExprPtr finish(ExprPtr e) const {
        int d = 0;
        for (const auto& a : e->args)
            d = std::max(d, depthOf(a));
        for (const auto& a : e->partitionBy)
            d = std::max(d, depthOf(a));
        for (const auto& o : e->overOrder)
            d = std::max(d, depthOf(o.expr));
        d = std::max(d, depthOf(e->select));
        e->depth = d + 1;
        if (e->depth > SqlParser::maxDepth)
            throw SqlSyntaxError(e->pos, "expression nested too deeply");
        return e;
    }
    // Creates a bare node. Leaves are returned as they are, while a node with children has to go
    // through finish() to get its depth.
    ExprPtr node(ExprKind k, std::size_t pos) const {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        e->pos = pos;
        return e;
    }

    // ---- statements -------------------------------------------------------

    SelectPtr selectStatement() {
        // Held for the whole compound query, so nested subqueries add up, whereas the guards of
        // its members are released one after another.
        Guard g(*this);
        auto s = std::make_unique<Select>();
        s->cores.push_back(selectCore());
        for (;;) {
            std::string op;
            if (isWord("union")) {
                advance();
                op = acceptWord("all") ? "UNION ALL" : "UNION";
            } else if (isWord("except")) {
                advance();
                op = "EXCEPT";
            } else if (isWord("intersect")) {
                advance();
                op = "INTERSECT";
            } else {
                break;
            }
            // ops[k] stands between cores[k] and cores[k + 1], so there is always one operator
            // fewer than there are members. The list keeps source order and records no grouping.
            s->ops.push_back(op);
            s->cores.push_back(selectCore());
        }
        // Read after the last member, so the ordering belongs to the whole compound. selectCore()
        // stops in front of ORDER, and an ORDER BY before a UNION leaves the UNION unread for the
        // caller to reject.
        if (isWord("order")) {
            advance();
            expectWord("by");
            orderList(s->orderBy);
        }
        // Queries do not pass through finish(), so their depth is collected here from every clause
        // that can hold an expression or a table. A new clause with expressions must be added to
        // this calculation, or nesting inside it would escape the limit.
        int d = 0;
        for (const auto& c : s->cores) {
            for (const auto& it : c.items)
                d = std::max(d, depthOf(it.expr));
            d = std::max({d, depthOf(c.where), depthOf(c.having)});
            for (const auto& gb : c.groupBy)
                d = std::max(d, depthOf(gb));
            for (const auto& f : c.from)
                d = std::max(d, tableDepth(*f));
        }
        for (const auto& o : s->orderBy)
            d = std::max(d, depthOf(o.expr));
        s->depth = d + 1;
        if (s->depth > SqlParser::maxDepth)
            throw SqlSyntaxError(s->cores.front().pos, "query nested too deeply");
        return s;
    }

    // Recomputed by recursion because table references store no depth of their own. Joins lean to
    // the left, so each join in a chain adds a level; the limit on table sources keeps this
    // recursion bounded.
    int tableDepth(const TableRef& r) const {
        switch (r.kind) {
        case TableRef::Table:
            return 1;
        case TableRef::Derived:
            return depthOf(r.derived) + 1;
        case TableRef::Join:
            return std::max({tableDepth(*r.left), tableDepth(*r.right), depthOf(r.on)}) + 1;
        case TableRef::Group:
            return tableDepth(*r.inner) + 1;
        }
        return 1;
    }

    SelectCore selectCore() {
        Guard g(*this);
        // statement() and insert() also let an opening parenthesis through to this point, so a
        // query that begins with one is refused here even without a UNION.
        if (isSym("(")) {
            // A parenthesised query as a compound member is rare; refuse clearly.
            throw SqlSyntaxError(cur().pos,
                                 "unsupported construct: parenthesised query in a UNION");
        }
        SelectCore c;
        c.pos = cur().pos;
        expectWord("select");
        // ALL is the default and leaves no trace in the tree; it is consumed so that it isn't read
        // as the first select item.
        if (acceptWord("distinct"))
            c.distinct = true;
        else
            acceptWord("all");
        if (isWord("top")) {
            const std::size_t topPos = cur().pos;
            advance();
            const bool paren = acceptSym("(");
            if (cur().kind != SqlToken::Number)
                unexpected("a row count after TOP");
            const std::string& num = cur().text;
            // Digits only, so 1.5 is refused, and at most 12 of them, so the largest value is
            // 999999999999 and the 64-bit conversion cannot overflow.
            if (num.find_first_not_of("0123456789") != std::string::npos || num.size() > 12)
                throw SqlSyntaxError(cur().pos, "TOP needs a whole number");
            c.top = std::atoll(num.c_str());
            // Kept apart from the count so that TOP 0 differs from a query without TOP.
            c.hasTop = true;
            advance();
            if (paren)
                expectSym(")");
            // These must be tested before the select list is read. WITH needs the second word as
            // well, so that the message is given for WITH TIES alone.
            if (isWord("percent") || (isWord("with") && isWordAt(1, "ties")))
                throw SqlSyntaxError(topPos, "unsupported construct: TOP ... " +
                                                 SqlText::lower(cur().text));
        }
        do {
            c.items.push_back(selectItem());
        } while (acceptSym(","));
        if (isWord("into"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: SELECT ... INTO");
        if (acceptWord("from")) {
            // Every comma starts a separate join chain, so "a, b JOIN c ON ..." stores two
            // entries, the second being a join. The limit of 64 counts these entries, not the
            // tables inside them.
            do {
                c.from.push_back(joinChain());
                if (c.from.size() > 64)
                    throw SqlSyntaxError(cur().pos, "too many tables in FROM");
            } while (acceptSym(","));
        }
        // The clauses are accepted in this order only. One that comes too late is not looked for
        // again and is reported by the caller as an unexpected token.
        if (acceptWord("where"))
            c.where = expr();
        if (isWord("group")) {
            advance();
            expectWord("by");
            do {
                c.groupBy.push_back(expr());
            } while (acceptSym(","));
        }
        if (acceptWord("having"))
            c.having = expr();
        return c;
    }

    // The "alias = expression" form has to be recognised first, since expr() would read "total = a
    // + b" as a comparison. It takes one unqualified name followed by "=", so "t.total = 5" is
    // still parsed as a comparison.
    SelectItem selectItem() {
        SelectItem it;
        // alias = expression
        if ((cur().kind == SqlToken::QuotedIdent ||
             (cur().kind == SqlToken::Word && !SqlParser::isReserved(cur().text))) &&
            peekTok().kind == SqlToken::Symbol && peekTok().text == "=") {
            it.alias = cur().text;
            it.hasAlias = true;
            advance();
            advance();
            it.expr = expr();
            return it;
        }
        it.expr = expr();
        if (acceptWord("as")) {
            if (cur().kind == SqlToken::String || atIdentifier()) {
                it.alias = cur().text;
                advance();
            } else {
                unexpected("an alias");
            }
            it.hasAlias = true;
        } else if (atIdentifier() || cur().kind == SqlToken::String) {
            it.alias = cur().text;
            it.hasAlias = true;
            advance();
        }
        // primary() returns a star as an ordinary expression, with or without a table qualifier,
        // so the combination with an alias can only be refused once both have been read.
        if (it.hasAlias && it.expr->kind == ExprKind::Star)
            throw SqlSyntaxError(it.expr->pos, "'*' cannot have an alias");
        return it;
    }

    // Used for the query's ORDER BY and for the one inside OVER. The caller has already consumed
    // ORDER BY, and at least one item is required.
    void orderList(std::vector<OrderItem>& out) {
        do {
            OrderItem o;
            o.expr = expr();
            if (acceptWord("desc"))
                o.desc = true;
            else
                acceptWord("asc");
            out.push_back(std::move(o));
        } while (acceptSym(","));
    }

    // Builds a left-leaning tree: after each join the new node becomes the left side of the next.
    // "a JOIN b ON x LEFT JOIN c ON y" gives a LEFT JOIN whose left child is the join of a and b.
    // The right side is a single table source, so any other grouping needs parentheses.
    TableRefPtr joinChain() {
        Guard g(*this);
        TableRefPtr left = tableSource();
        for (;;) {
            std::string type;
            const std::size_t pos = cur().pos;
            if (acceptWord("join")) {
                type = "JOIN";
            } else if (isWord("inner") && isWordAt(1, "join")) {
                advance();
                advance();
                type = "JOIN";
            } else if (isWord("left") || isWord("right") || isWord("full")) {
                type = SqlText::lower(cur().text) == "left"    ? "LEFT JOIN"
                       : SqlText::lower(cur().text) == "right" ? "RIGHT JOIN"
                                                               : "FULL JOIN";
                advance();
                acceptWord("outer");
                expectWord("join");
            } else if (isWord("cross") && isWordAt(1, "join")) {
                advance();
                advance();
                type = "CROSS JOIN";
            } else if (isWord("cross") || isWord("outer")) {
                throw SqlSyntaxError(pos, "unsupported construct: APPLY");
            } else {
                break;
            }
            auto j = std::make_unique<TableRef>();
            j->kind = TableRef::Join;
            j->pos = pos;
            j->joinType = type;
            j->left = std::move(left);
            j->right = tableSource();
            // A CROSS JOIN takes no condition and its "on" stays null, which readers of the tree
            // have to expect. All other joins must have one.
            if (type != "CROSS JOIN") {
                expectWord("on");
                j->on = expr();
            }
            left = std::move(j);
        }
        return left;
    }

    TableRefPtr tableSource() {
        Guard g(*this);
        auto r = std::make_unique<TableRef>();
        r->pos = cur().pos;
        // Bounds name lookups and join nesting for any input.
        if (++tables > 256)
            throw SqlSyntaxError(r->pos, "too many tables in one statement");
        if (acceptSym("(")) {
            // Only SELECT directly after the parenthesis makes a derived table. Anything else is a
            // group of joins, which gets no alias and can itself begin with another parenthesis.
            if (isWord("select")) {
                r->kind = TableRef::Derived;
                r->derived = selectStatement();
                expectSym(")");
                acceptWord("as");
                if (!atIdentifier())
                    unexpected("an alias for the derived table");
                r->alias = identifier("an alias");
                if (isSym("("))
                    throw SqlSyntaxError(cur().pos, "unsupported construct: derived column list");
                return r;
            }
            r->kind = TableRef::Group;
            r->inner = joinChain();
            expectSym(")");
            return r;
        }
        if (cur().kind == SqlToken::Param || isSym("@"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: table variable");
        r->kind = TableRef::Table;
        r->names = dottedName("a table name");
        if (isSym("("))
            throw SqlSyntaxError(cur().pos, "unsupported construct: table-valued function");
        // After AS an alias is mandatory; without AS a following word is taken when it is not
        // reserved, which is why WHERE, ON or LEFT are left for the callers.
        if (acceptWord("as"))
            r->alias = identifier("an alias");
        else if (atIdentifier())
            r->alias = identifier("an alias");
        if (isWord("with") && peekTok().kind == SqlToken::Symbol && peekTok().text == "(") {
            // Table hints such as WITH (NOLOCK) change locking only.
            advance();
            advance();
            // Hints are read and dropped, so the tree does not show them. Anything but a word or a
            // comma raises an error, which also ends the loop at the end of the text and refuses a
            // hint with its own parentheses.
            while (!isSym(")")) {
                if (cur().kind != SqlToken::Word && !isSym(","))
                    unexpected("a table hint");
                advance();
            }
            advance();
        }
        return r;
    }

    void insert(Statement& st) {
        st.kind = Statement::Insert;
        advance();
        acceptWord("into");
        st.tablePos = cur().pos;
        st.table = dottedName("a table name");
        if (acceptSym("(")) {
            do {
                auto parts = dottedName("a column name");
                // Keeps just the last part, so a qualified column such as t.name is stored as
                // "name".
                st.columns.push_back(parts.back());
            } while (acceptSym(","));
            expectSym(")");
        }
        if (acceptWord("values")) {
            do {
                expectSym("(");
                std::vector<ExprPtr> row;
                do {
                    row.push_back(expr());
                } while (acceptSym(","));
                expectSym(")");
                // Can be checked only when a column list was given. Without one the table's width
                // is unknown here, and rows of different lengths are accepted. The columns of an
                // INSERT ... SELECT are not compared either.
                if (!st.columns.empty() && row.size() != st.columns.size())
                    throw SqlSyntaxError(cur().pos,
                                         "number of values differs from number of columns");
                st.rows.push_back(std::move(row));
                if (st.rows.size() > 1000)
                    throw SqlSyntaxError(cur().pos, "too many rows in VALUES");
            } while (acceptSym(","));
        } else if (isWord("select") || isSym("(")) {
            st.select = selectStatement();
        } else if (isWord("exec") || isWord("execute")) {
            throw SqlSyntaxError(cur().pos, "unsupported construct: INSERT ... EXEC");
        } else {
            unexpected("VALUES or SELECT");
        }
    }

    void update(Statement& st) {
        st.kind = Statement::Update;
        advance();
        if (isWord("top"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: UPDATE TOP");
        st.tablePos = cur().pos;
        st.table = dottedName("a table name");
        expectWord("set");
        do {
            Assignment a;
            a.pos = cur().pos;
            auto parts = dottedName("a column name");
            // The qualifier is dropped here as in insert(), and an assignment is not compared with
            // the target table.
            a.column = parts.back();
            if (!isSym("="))
                unexpected("'='");
            advance();
            a.value = expr();
            st.set.push_back(std::move(a));
        } while (acceptSym(","));
        // FROM is reserved, so the last assigned expression stops before it and it can be refused
        // by name.
        if (isWord("from"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: UPDATE ... FROM");
        if (acceptWord("where"))
            st.where = expr();
    }

    void del(Statement& st) {
        st.kind = Statement::Delete;
        advance();
        if (isWord("top"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: DELETE TOP");
        // Optional, so "DELETE t" and "DELETE FROM t" give the same tree. A second FROM after the
        // table name is refused below.
        acceptWord("from");
        st.tablePos = cur().pos;
        st.table = dottedName("a table name");
        if (isWord("from"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: DELETE ... FROM ... FROM");
        if (acceptWord("where"))
            st.where = expr();
    }

    void exec(Statement& st) {
        st.kind = Statement::Exec;
        advance();
        st.tablePos = cur().pos;
        st.table = dottedName("a procedure name");
        // A procedure is called by name alone. Leaving a semicolon unread lets statement() handle
        // the ending as for other statements.
        if (cur().kind != SqlToken::End && !isSym(";"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: procedure arguments");
    }

    // ---- expressions ------------------------------------------------------

    ExprPtr expr() {
        // Entry to the precedence ladder, loosest first: OR, AND, NOT, predicates, plus and minus,
        // then times, divide and modulo, sign, primary. Each level calls the next tighter one, and
        // parentheses, lists and CASE branches come back here.
        Guard g(*this);
        return orExpr();
    }

    ExprPtr orExpr() {
        ExprPtr left = andExpr();
        if (!isWord("or"))
            return left;
        // A chain becomes one flat node: "a OR b OR c" has three arguments, so long chains do not
        // use up depth. The position is read from the first operand before that operand is moved
        // away. andExpr() works the same way.
        auto e = node(ExprKind::Binary, left->pos);
        e->text = "OR";
        e->args.push_back(std::move(left));
        while (acceptWord("or"))
            e->args.push_back(andExpr());
        return finish(std::move(e));
    }

    ExprPtr andExpr() {
        ExprPtr left = notExpr();
        if (!isWord("and"))
            return left;
        auto e = node(ExprKind::Binary, left->pos);
        e->text = "AND";
        e->args.push_back(std::move(left));
        while (acceptWord("and"))
            e->args.push_back(notExpr());
        return finish(std::move(e));
    }

    ExprPtr notExpr() {
        if (isWord("not")) {
            // NOT recurses without passing through expr(), so it needs its own guard. Its operand
            // is a whole predicate: "NOT a = b" means NOT (a = b).
            Guard g(*this);
            auto e = node(ExprKind::Unary, cur().pos);
            advance();
            e->text = "NOT";
            e->args.push_back(notExpr());
            return finish(std::move(e));
        }
        return predicate();
    }

    ExprPtr predicate() {
        ExprPtr left = additive();
        const std::size_t pos = cur().pos;
        if (cur().kind == SqlToken::Symbol) {
            std::string op = cur().text;
            // Alternative spellings are reduced to one form, so the tree holds just six comparison
            // operators. "Not less than" becomes ">=" and "not greater than" becomes "<=".
            if (op == "!=")
                op = "<>";
            else if (op == "!<")
                op = ">=";
            else if (op == "!>")
                op = "<=";
            // Both sides are additive expressions, so AND and OR stay outside. There is no loop:
            // in "a = b = c" the second "=" is left over and reported by a caller. Other symbols,
            // such as a comma or closing parenthesis, just end the predicate.
            if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=") {
                advance();
                if (isWord("all") || isWord("any") || isWord("some"))
                    throw SqlSyntaxError(cur().pos, "unsupported construct: " + cur().text);
                auto e = node(ExprKind::Compare, left->pos);
                e->text = op;
                e->args.push_back(std::move(left));
                e->args.push_back(additive());
                return finish(std::move(e));
            }
            return left;
        }
        bool negated = false;
        // NOT is consumed only if LIKE, BETWEEN or IN follows; otherwise it stays unread for the
        // caller.
        if (isWord("not") && (isWordAt(1, "like") || isWordAt(1, "between") || isWordAt(1, "in"))) {
            advance();
            negated = true;
        }
        if (acceptWord("like")) {
            auto e = node(ExprKind::Like, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(additive());
            // The arguments are value, pattern and, if given, escape. A third argument is the only
            // sign that ESCAPE was written.
            if (acceptWord("escape"))
                e->args.push_back(additive());
            return finish(std::move(e));
        }
        if (acceptWord("between")) {
            auto e = node(ExprKind::Between, left->pos);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // Bounds are additive expressions so that the AND belongs to BETWEEN. In "x BETWEEN 1
            // AND 5 AND y = 2" the bounds are 1 and 5, and the second AND is left for andExpr().
            e->args.push_back(additive());
            expectWord("and");
            e->args.push_back(additive());
            return finish(std::move(e));
        }
        if (acceptWord("in")) {
            expectSym("(");
            if (isWord("select")) {
                auto e = node(ExprKind::InSelect, left->pos);
                e->negated = negated;
                e->args.push_back(std::move(left));
                e->select = selectStatement();
                expectSym(")");
                return finish(std::move(e));
            }
            auto e = node(ExprKind::InList, left->pos);
            e->negated = negated;
            // The tested value is argument 0 and the candidates follow from 1. An empty list fails
            // because expr() finds no expression at the closing parenthesis.
            e->args.push_back(std::move(left));
            do {
                e->args.push_back(expr());
            } while (acceptSym(","));
            expectSym(")");
            return finish(std::move(e));
        }
        if (negated)
            unexpected("LIKE, BETWEEN or IN");
        if (acceptWord("is")) {
            auto e = node(ExprKind::IsNull, left->pos);
            e->negated = acceptWord("not");
            expectWord("null");
            e->args.push_back(std::move(left));
            return finish(std::move(e));
        }
        (void)pos;
        return left;
    }

    ExprPtr additive() {
        ExprPtr left = multiplicative();
        // The loop makes the operators left-associative: "10 - 4 - 3" becomes (10 - 4) - 3, which
        // is 3, where recursion on the right side would give 9.
        while (isSym("+") || isSym("-") || isSym("&") || isSym("|") || isSym("^")) {
            if (!isSym("+") && !isSym("-"))
                throw SqlSyntaxError(cur().pos, "unsupported construct: bitwise operator");
            auto e = node(ExprKind::Binary, left->pos);
            e->text = cur().text;
            advance();
            e->args.push_back(std::move(left));
            e->args.push_back(multiplicative());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr multiplicative() {
        ExprPtr left = unary();
        while (isSym("*") || isSym("/") || isSym("%")) {
            auto e = node(ExprKind::Binary, left->pos);
            e->text = cur().text;
            advance();
            e->args.push_back(std::move(left));
            e->args.push_back(unary());
            left = finish(std::move(e));
        }
        return left;
    }

    ExprPtr unary() {
        if (isSym("-") || isSym("+")) {
            // A row of signs recurses here directly, so it is guarded like NOT. The sign stays a
            // node of its own, even in front of a number, and binds tighter than multiplication:
            // "-a * b" is (-a) * b.
            Guard g(*this);
            auto e = node(ExprKind::Unary, cur().pos);
            e->text = cur().text;
            advance();
            e->args.push_back(unary());
            return finish(std::move(e));
        }
        if (isSym("~"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: bitwise operator");
        return primary();
    }

    TypeSpec typeSpec() {
        const std::size_t pos = cur().pos;
        if (cur().kind != SqlToken::Word && cur().kind != SqlToken::QuotedIdent)
            unexpected("a data type");
        const std::string name = SqlText::lower(cur().text);
        advance();
        TypeSpec ts;
        // Reads an optional "(length)" or "(length, scale)" and returns the default when there is
        // no parenthesis. MAX gives -1. Lengths have at most eight digits, so the conversion
        // cannot overflow. The scale is not returned but written straight into ts, so callers must
        // set their default scale before the call.
        auto lengthArg = [&](long def) -> long {
            long len = def;
            if (acceptSym("(")) {
                if (isWord("max")) {
                    len = -1;
                    advance();
                } else if (cur().kind == SqlToken::Number &&
                           cur().text.find_first_not_of("0123456789") == std::string::npos &&
                           cur().text.size() < 9) {
                    len = std::atol(cur().text.c_str());
                    advance();
                } else {
                    unexpected("a length");
                }
                if (acceptSym(",")) {
                    if (cur().kind != SqlToken::Number)
                        unexpected("a scale");
                    ts.scale = std::atoi(cur().text.c_str());
                    // Larger scales are lowered, not refused: decimal(10, 50) ends up with scale
                    // 38.
                    if (ts.scale > 38)
                        ts.scale = 38;
                    advance();
                }
                expectSym(")");
            }
            return len;
        };
        if (name == "varchar" || name == "nvarchar") {
            ts.kind = TypeSpec::Text;
            ts.length = lengthArg(30);
        } else if (name == "char" || name == "nchar") {
            ts.kind = TypeSpec::FixedText;
            ts.length = lengthArg(30);
        } else if (name == "text" || name == "ntext" || name == "sysname") {
            ts.kind = TypeSpec::Text;
            ts.length = -1;
        } else if (name == "datetime" || name == "smalldatetime" || name == "datetime2" ||
                   name == "date") {
            ts.kind = TypeSpec::Date;
            // The argument is consumed only to get past the parentheses; its value is dropped.
            // Types that do not call lengthArg(), such as int, leave a parenthesis unread, so
            // CAST(x AS int(4)) is an error.
            if (name == "datetime2")
                lengthArg(7);
        } else if (name == "int" || name == "bigint" || name == "smallint" || name == "tinyint" ||
                   name == "bit" || name == "integer") {
            ts.kind = TypeSpec::Integer;
        } else if (name == "float" || name == "real" || name == "money" || name == "smallmoney") {
            ts.kind = TypeSpec::Real;
            if (name == "float")
                lengthArg(53);
        } else if (name == "decimal" || name == "numeric") {
            ts.kind = TypeSpec::Decimal;
            // Set before the call, which overwrites it if a scale is present: decimal gives 0 and
            // decimal(10, 2) gives 2. The precision is read and dropped.
            ts.scale = 0;
            lengthArg(18);
        } else {
            throw SqlSyntaxError(pos, "unsupported data type '" + name + "'");
        }
        if (ts.kind == TypeSpec::Text || ts.kind == TypeSpec::FixedText) {
            // Zero is the only length left to refuse, since -1 marks a type without a stated limit
            // and other values come from digits.
            if (ts.length == 0)
                throw SqlSyntaxError(pos, "a character length must be at least 1");
        }
        return ts;
    }

    // The minus sign is a separate token, so it is taken first. With four digits at most the
    // result lies between -9999 and 9999.
    int styleArg() {
        bool neg = acceptSym("-");
        if (cur().kind != SqlToken::Number ||
            cur().text.find_first_not_of("0123456789") != std::string::npos ||
            cur().text.size() > 4)
            unexpected("a style number");
        int v = std::atoi(cur().text.c_str());
        advance();
        return neg ? -v : v;
    }

    ExprPtr primary() {
        // Together with the guard in expr(), bounds nested parentheses, function calls and CASE
        // expressions.
        Guard g(*this);
        const SqlToken& tk = cur();
        const std::size_t pos = tk.pos;
        switch (tk.kind) {
        case SqlToken::Number: {
            auto e = node(ExprKind::Number, pos);
            e->text = tk.text;
            advance();
            return e;
        }
        case SqlToken::String: {
            auto e = node(ExprKind::String, pos);
            e->text = tk.text;
            advance();
            return e;
        }
        case SqlToken::Param: {
            auto e = node(ExprKind::Param, pos);
            e->text = SqlText::lower(tk.text);
            advance();
            return e;
        }
        // unexpected() never returns, so neither this case nor the symbol case below runs into the
        // next one.
        case SqlToken::End:
            unexpected("an expression");
        case SqlToken::Symbol:
            if (tk.text == "(") {
                advance();
                if (isWord("select")) {
                    auto e = node(ExprKind::Subquery, pos);
                    e->select = selectStatement();
                    expectSym(")");
                    return finish(std::move(e));
                }
                // Parentheses leave no node behind, as the shape of the tree already holds the
                // grouping: "(a + b) * c" is a product whose first argument is the sum.
                ExprPtr inner = expr();
                expectSym(")");
                return inner;
            }
            if (tk.text == "*") {
                advance();
                return node(ExprKind::Star, pos);
            }
            unexpected("an expression");
        // Quoted names go straight to the column path, so they are never treated as keywords or
        // built-in functions.
        case SqlToken::QuotedIdent:
            return columnOrStar();
        case SqlToken::Word:
            break;
        }
        const std::string w = SqlText::lower(tk.text);
        if (w == "null") {
            advance();
            return node(ExprKind::Null, pos);
        }
        if (w == "exists") {
            advance();
            expectSym("(");
            auto e = node(ExprKind::Exists, pos);
            e->select = selectStatement();
            expectSym(")");
            return finish(std::move(e));
        }
        if (w == "case")
            return caseExpr();
        // CAST and CONVERT produce the same node kind, though they name type and value in opposite
        // order. Only CONVERT can carry a style, and hasStyle separates style 0 from none.
        if (w == "cast") {
            advance();
            expectSym("(");
            auto e = node(ExprKind::Convert, pos);
            e->args.push_back(expr());
            expectWord("as");
            e->castType = typeSpec();
            expectSym(")");
            return finish(std::move(e));
        }
        if (w == "convert" || w == "try_convert") {
            if (w == "try_convert")
                throw SqlSyntaxError(pos, "unsupported function 'try_convert'");
            advance();
            expectSym("(");
            auto e = node(ExprKind::Convert, pos);
            e->castType = typeSpec();
            expectSym(",");
            e->args.push_back(expr());
            if (acceptSym(",")) {
                e->style = styleArg();
                e->hasStyle = true;
            }
            expectSym(")");
            return finish(std::move(e));
        }
        // Written without parentheses, so it is turned into the same node that a call of getdate()
        // yields and needs no handling of its own later.
        if (w == "current_timestamp") {
            advance();
            auto e = node(ExprKind::Function, pos);
            e->text = "getdate";
            return e;
        }
        // LEFT and RIGHT are reserved because of joins, yet they are also functions, as in
        // LEFT(name, 3). The parenthesis tells the two uses apart.
        if (peekTok().kind == SqlToken::Symbol && peekTok().text == "(" &&
            (!SqlParser::isReserved(w) || w == "left" || w == "right"))
            return functionCall();
        if (SqlParser::isReserved(w))
            unexpected("an expression");
        return columnOrStar();
    }

    ExprPtr columnOrStar() {
        const std::size_t pos = cur().pos;
        std::vector<std::string> parts;
        // The first part is taken unchecked, because primary() has already made sure that it is a
        // quoted name or a word that is not reserved.
        parts.push_back(cur().text);
        advance();
        while (isSym(".")) {
            advance();
            if (isSym("*")) {
                advance();
                auto e = node(ExprKind::Star, pos);
                // For t.* the qualifier is kept in names; a bare star has none.
                e->names = std::move(parts);
                return e;
            }
            if (isSym(".")) {
                parts.emplace_back();
                continue;
            }
            // After a dot any word is accepted, reserved or not, so t.order works without quotes
            // while a bare order does not.
            if (cur().kind != SqlToken::Word && cur().kind != SqlToken::QuotedIdent)
                unexpected("a column name");
            parts.push_back(cur().text);
            advance();
            if (parts.size() > 4)
                throw SqlSyntaxError(pos, "name has too many parts");
        }
        // Plain function names were sent to functionCall() before, so this is reached by dotted or
        // quoted names followed by a parenthesis.
        if (isSym("("))
            throw SqlSyntaxError(pos, "unsupported construct: user-defined function call");
        auto e = node(ExprKind::Column, pos);
        e->names = std::move(parts);
        return e;
    }

    // All parts share one argument list: the operand if there is one, the WHEN and THEN pairs,
    // then the ELSE value. "CASE x WHEN 1 THEN 'a' ELSE 'b' END" stores x, 1, 'a', 'b'. The list
    // can't be read without hasOperand and hasElse.
    ExprPtr caseExpr() {
        auto e = node(ExprKind::Case, cur().pos);
        advance();
        if (!isWord("when")) {
            e->hasOperand = true;
            e->args.push_back(expr());
        }
        if (!isWord("when"))
            unexpected("WHEN");
        while (acceptWord("when")) {
            e->args.push_back(expr());
            expectWord("then");
            e->args.push_back(expr());
        }
        if (acceptWord("else")) {
            e->hasElse = true;
            e->args.push_back(expr());
        }
        expectWord("end");
        return finish(std::move(e));
    }

    ExprPtr functionCall() {
        const std::size_t pos = cur().pos;
        const std::string name = SqlText::lower(cur().text);
        advance();
        expectSym("(");
        // The first argument of these functions is a keyword, which expr() would turn into a
        // column. It is stored in lower case as the part, so DATEADD(day, 1, d) has the part "day"
        // and the arguments 1 and d.
        if (name == "dateadd" || name == "datediff" || name == "datepart" || name == "datename") {
            auto e = node(ExprKind::DatePart, pos);
            e->text = name;
            if (cur().kind != SqlToken::Word && cur().kind != SqlToken::QuotedIdent &&
                cur().kind != SqlToken::String)
                unexpected("a date part");
            e->part = SqlText::lower(cur().text);
            advance();
            while (acceptSym(","))
                e->args.push_back(expr());
            expectSym(")");
            return finish(std::move(e));
        }
        auto e = node(ExprKind::Function, pos);
        e->text = name;
        // The star must be followed at once by the closing parenthesis. It is recorded as a flag
        // and the arguments stay empty, which sets COUNT(*) apart from a call without arguments.
        if (isSym("*") && peekTok().kind == SqlToken::Symbol && peekTok().text == ")") {
            advance();
            e->starArg = true;
        } else if (!isSym(")")) {
            if (acceptWord("distinct"))
                e->distinctArg = true;
            else
                acceptWord("all");
            do {
                e->args.push_back(expr());
                if (e->args.size() > 100)
                    throw SqlSyntaxError(cur().pos, "too many function arguments");
            } while (acceptSym(","));
        }
        expectSym(")");
        if (acceptWord("over")) {
            // Needed because OVER () is valid with both lists empty and would otherwise look like
            // a plain call.
            e->hasOver = true;
            expectSym("(");
            if (isWord("partition")) {
                advance();
                expectWord("by");
                do {
                    e->partitionBy.push_back(expr());
                } while (acceptSym(","));
            }
            if (isWord("order")) {
                advance();
                expectWord("by");
                orderList(e->overOrder);
            }
            if (isWord("rows") || isWord("range"))
                throw SqlSyntaxError(cur().pos, "unsupported construct: window frame");
            expectSym(")");
        }
        // WITHIN is not a reserved word, so without this test a select item would take it as an
        // alias.
        if (isWord("within"))
            throw SqlSyntaxError(cur().pos, "unsupported construct: WITHIN GROUP");
        return finish(std::move(e));
    }
};

} // namespace

bool SqlParser::isReserved(std::string_view word) {
    // The word is lowered before the search, so entries in the table must be in lower case to
    // match. Adding a word there also stops it from being used as an unquoted alias, table or
    // column name.
    const std::string w = SqlText::lower(word);
    return std::find(std::begin(kReserved), std::end(kReserved), std::string_view(w)) !=
           std::end(kReserved);
}

sqlast::Statement SqlParser::parse(std::string_view text) {
    // The whole text is tokenized before parsing begins, so a tokenizer error anywhere in it comes
    // before any grammar error. Each call has its own Parser, and calls share no parser state.
    Parser p(SqlTokenizer::tokenize(text));
    return p.statement();
}

} // namespace qd::server
