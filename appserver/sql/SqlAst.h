#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Syntax tree of one client statement, produced by SqlParser and consumed by
// SqlEmitter. Plain data; every node owns its children.
namespace qd::server::sqlast {

struct Expr;
struct Select;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

enum class ExprKind {
    Column, // names = dotted parts
    Star,   // names = qualifier parts (empty for a bare *)
    String, // text = value
    Number, // text = literal as written
    Null,
    Param,    // text = name without ':'
    Unary,    // text = "-", "+", "NOT"; args[0]
    Binary,   // text = "+", "-", "*", "/", "%", "AND", "OR"; args[0], args[1]
    Compare,  // text = "=", "<>", "<", "<=", ">", ">="; args[0], args[1]
    Like,     // args: value, pattern[, escape]; negated
    Between,  // args: value, low, high; negated
    InList,   // args: value, items...; negated
    InSelect, // args[0] = value; select; negated
    Exists,   // select; negated
    IsNull,   // args[0]; negated = IS NOT NULL
    Case,     // hasOperand: args[0] operand; then WHEN/THEN pairs; hasElse: last = ELSE
    Function, // text = lower-case name; args; distinctArg; over*
    DatePart, // text = lower-case function name (dateadd, datediff, datepart); part; args
    Convert,  // castType; args[0]; style (hasStyle)
    Subquery, // select (scalar)
};

// A target type of CAST/CONVERT.
struct TypeSpec {
    enum Kind { Text, FixedText, Date, Integer, Real, Decimal } kind = Text;
    long length = 30; // character types; -1 = max
    int scale = 0;    // decimal
};

struct OrderItem {
    ExprPtr expr;
    bool desc = false;
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    std::size_t pos = 0;
    int depth = 1;
    std::vector<std::string> names;
    std::string text;
    std::string part;
    bool negated = false;
    bool hasOperand = false;
    bool hasElse = false;
    bool distinctArg = false;
    bool starArg = false;
    bool hasOver = false;
    std::vector<ExprPtr> args;
    std::vector<ExprPtr> partitionBy;
    std::vector<OrderItem> overOrder;
    SelectPtr select;
    TypeSpec castType;
    int style = 0;
    bool hasStyle = false;
    // Cached inferred type (an int form of SqlValueType), -1 = not yet known.
    mutable int typeCache = -1;
};

struct SelectItem {
    ExprPtr expr;
    std::string alias;
    bool hasAlias = false;
};

struct TableRef;
using TableRefPtr = std::unique_ptr<TableRef>;

struct TableRef {
    enum Kind { Table, Derived, Join, Group } kind = Table;
    std::size_t pos = 0;
    std::vector<std::string> names; // Table
    std::string alias;              // Table, Derived
    SelectPtr derived;              // Derived
    TableRefPtr left, right;        // Join
    std::string joinType;           // "JOIN", "LEFT JOIN", "CROSS JOIN", ...
    ExprPtr on;                     // Join
    TableRefPtr inner;              // Group
};

struct SelectCore {
    std::size_t pos = 0;
    bool distinct = false;
    bool hasTop = false;
    long long top = 0;
    std::vector<SelectItem> items;
    std::vector<TableRefPtr> from;
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
};

struct Select {
    std::vector<SelectCore> cores;
    std::vector<std::string> ops; // between cores: "UNION", "UNION ALL", "EXCEPT", "INTERSECT"
    std::vector<OrderItem> orderBy;
    int depth = 1;
};

struct Assignment {
    std::string column;
    std::size_t pos = 0;
    ExprPtr value;
};

struct Statement {
    enum Kind { SelectStmt, Insert, Update, Delete, Exec } kind = SelectStmt;
    SelectPtr select;               // SelectStmt; Insert ... SELECT
    std::vector<std::string> table; // Insert, Update, Delete; Exec: procedure name
    std::size_t tablePos = 0;
    std::vector<std::string> columns;       // Insert column list
    std::vector<std::vector<ExprPtr>> rows; // Insert ... VALUES
    std::vector<Assignment> set;            // Update
    ExprPtr where;                          // Update, Delete
};

} // namespace qd::server::sqlast
