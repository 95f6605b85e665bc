#pragma once
// The rules a field offers by its kind, and the SQL condition of one rule row. The user's text
// only ever reaches the SQL as a literal: text in single quotes with every quote doubled (and
// the pattern characters of LIKE bracketed, so that they match themselves), a date as its eight
// digits, a number only when the whole text is an integer.

#include "lists/ReportFields.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qd::lists {

/// One rule row as the user set it.
struct RuleRow {
    int field = 0; ///< index in the field box (0 = [None])
    int rule = -1; ///< index in the rule box (-1 when the box is empty)
    QString text;  ///< the text as typed
};

class FieldRules {
public:
    /// The rule captions of a kind, in order; empty for FieldKind::None.
    static QStringList captions(FieldKind kind);
    /// The rule a field change selects: the first one; with `numberPrefersExactly` (the search)
    /// a number field selects "Is exactly". -1 for FieldKind::None.
    static int defaultRule(FieldKind kind, bool numberPrefersExactly);

    /// The condition after the column expression and its blank, e.g. "LIKE '%ACME%'".
    /// `upperText`: the filter compares upper-cased columns, so its texts are upper-cased too.
    /// Returns nullopt and sets `error` for a date that does not read as "dd/MM/yyyy", a number
    /// that is not an integer, or a rule index outside the kind's list.
    static std::optional<QString> condition(FieldKind kind, int rule, const QString& text,
                                            bool upperText, QString* error);

    /// A string literal: single quotes around the text, each quote in it doubled.
    static QString quoted(const QString& text);
    /// The text with LIKE's pattern characters %, _ and [ each bracketed ("[%]") so that they
    /// match themselves.
    static QString likeEscaped(const QString& text);
    /// The error texts.
    static QString invalidDateText(const QString& text);
    static QString invalidNumberText(const QString& text);
};

} // namespace qd::lists
