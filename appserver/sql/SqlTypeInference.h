#pragma once

#include "appserver/sql/SqlAst.h"
#include "appserver/sql/SqlEmitScope.h"
#include "appserver/sql/SqlTranslator.h"

#include <vector>

namespace qd::server::sqlemit {

// Infers the value type of an expression (date, number, text) the way the
// client's server would, so that the emitter can rewrite date literals and
// choose between addition and concatenation. Column references and scalar
// subqueries are resolved by the subclass, which knows the tables in scope.
class SqlTypeInference {
public:
    virtual ~SqlTypeInference() = default;

    // The type of `e` in scope `sc`, computed once per node.
    int typeOf(const sqlast::Expr& e, const Scope& sc);

    static SqlValueType toPublic(int t);
    static int fromPublic(SqlValueType t);
    static bool isNumeric(int t);

    // Combined type of alternatives (CASE branches, COALESCE arguments): a
    // date wins (the others are converted to it), then numbers, then text.
    static int combine(const std::vector<int>& types);

protected:
    // Type of a column reference as seen from `sc`.
    virtual int columnType(const sqlast::Expr& column, const Scope& sc) const = 0;
    // Type of the first column of a query used as a value.
    virtual int firstColumnType(const sqlast::Select& s, const Scope& sc) = 0;

private:
    int computeType(const sqlast::Expr& e, const Scope& sc);
    int functionType(const sqlast::Expr& e, const Scope& sc);
};

} // namespace qd::server::sqlemit
