#pragma once
// Value orderings for grid sorting and group ordering, and what the grid counts as a number.

#include <QVariant>

#include <functional>

namespace qd::platform {

/// Orders two cell values of one column: negative when a comes first, 0 when equal, positive
/// when b comes first. `column` is the model column, so one function can treat columns apart.
/// Must be a strict weak ordering (the sort relies on it) and must not throw.
using GridCompareFunction = std::function<int(const QVariant& a, const QVariant& b, int column)>;

/// True for the value types the grid treats as numbers: the integer types (char types excepted:
/// a char value is shown as its character) and the floating-point ones. Decides ordering
/// (gridDefaultCompare), lookup matching (GridModel) and the number cells of the spreadsheet
/// exports (GridExporter), so that the three agree.
bool gridIsNumberType(int typeId);

/// The grid's default ordering: null (or invalid) values first; numbers by value; dates and
/// date-times by time; booleans false first; texts without regard to case, then exactly; values
/// of unlike types by their text.
int gridDefaultCompare(const QVariant& a, const QVariant& b);

/// Natural text order, for columns such as item ids: B2 before B10, L5A before L5B.
/// Null first; values that are not texts by gridDefaultCompare; an empty text before a
/// non-empty one; texts of 30 characters or more by plain ordering; otherwise each text is
/// split into prefix (before the first digit), number (the first digit run, 0 when none) and
/// suffix, compared in that order (prefix and suffix case-sensitive, by code unit).
int gridNaturalCompare(const QVariant& a, const QVariant& b);

} // namespace qd::platform
