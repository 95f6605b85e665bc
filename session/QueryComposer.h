#pragma once
// Composition of the list queries: the policy and data-filter markers, the SELECT list rebuilt
// from the grid's shown columns, and the display helpers for the text fields of the lists.
// Pure text functions; nothing here talks to the network or touches widgets.

#include <QString>
#include <QStringList>

namespace qd::session {

class QueryComposer {
public:
    /// Fills the four SQL-comment markers of a list query:
    /// "/*FT*/" and "/*FT2*/" (FROM clause, before the list's first table) receive entry 1 of
    /// filterTables (the second entry; entry 0 is the list's own "global g, ") — only when the
    /// filter has at least one condition and filterTables has at least two entries; the FT2 copy
    /// names the Global table "g2" instead of "g".
    /// "/*FW*/" and "/*FW2*/" (directly after WHERE) receive the policy condition (or "(1=1) "
    /// when empty), each filter condition followed by CR LF, and " AND "; the FW2 copy again
    /// reads "g2." for "g.".
    /// Markers are found without regard to case. Unfilled FT markers stay (they are comments).
    /// The alias rename only touches a "g." that is a whole alias outside quoted SQL literals, so
    /// a user's filter text such as 'Eng.' is never changed.
    static QString ApplyFilterPlaceholders(const QString& sql, const QString& policyCondition,
                                           const QStringList& filterConditions,
                                           const QStringList& filterTables);

    /// Renames the Global alias "g." (any case) to "g2." where it stands as a whole alias outside
    /// single-quoted literals. Used for the "/*FT2*/" and "/*FW2*/" copies.
    static QString renameGlobalAlias(const QString& text);

    /// Rebuilds the column list of a list query from the grid's fields.
    /// `visibleFields`: the field names, in column order, of the grid columns that are visible,
    /// grouped, or the preview column while the preview is shown.
    /// The new text is "SELECT g.Reportid as g_ReportId, g.VELRepId as g_VELRepId" + ", TimeSeen "
    /// (when the text mentions USERSEEN) or ", NULL AS TimeSeen ", then ", <expr> As <field>" per
    /// field, then " " and the original text from its first " FROM " on. The key fields and
    /// TimeSeen are not repeated. Rebuilding an already rebuilt text gives the same text.
    /// Edge cases: a text without " FROM " is returned unchanged (it is no list query); a field
    /// name with characters other than letters, digits, "_" and "@" is skipped, so a tampered
    /// grid layout cannot add SQL to the query.
    static QString BuildListSelect(const QString& sql, const QStringList& visibleFields);

    /// The SQL expression for one result-column name: "g_polno" → "g.polno",
    /// "g@observations" → "CONVERT(varchar(2000), g.observations)", the computed names
    /// TheAction, TheNextExam, TheScheme, TheSOL, TheSWL (any case) → their expressions; any other
    /// name is returned as it is.
    static QString fieldExpression(const QString& fieldName);

    /// True when the field name can be placed in SQL text as a column alias: non-empty, only
    /// ASCII letters, digits, "_" and "@".
    static bool isSafeFieldName(const QString& fieldName);

    /// Every "~~" becomes CR LF, scanning from the left ("~~~" → CR LF "~").
    static QString ExpandLineBreaks(const QString& text);
    /// Every CR and every LF becomes one blank.
    static QString FlattenLineBreaks(const QString& text);
    /// Longer than `limit` characters: the first `limit` characters followed by "..."; else
    /// unchanged. The lists pass 40. A negative limit counts as 0.
    static QString Shorten(const QString& text, int limit);

    /// The display of a list's text field: line breaks expanded, then flattened to blanks.
    static QString StringGetText(const QString& text);
    /// As StringGetText, then shortened to 40 characters + "..." when longer than 40.
    static QString StringGetTextLimit(const QString& text);
};

} // namespace qd::session
