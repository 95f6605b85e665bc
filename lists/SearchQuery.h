#pragma once
// The report search's query: the report type's skeleton, the current-only and archive
// conditions, up to four rule rows, the filter markers and the select list, and — when the
// tackle table is joined — the tackle-first forms of the item columns. Pure text.

#include "lists/FieldRules.h"
#include "lists/ReportFields.h"
#include "lists/TodayQuery.h"

#include <QString>
#include <QStringList>

#include <array>

namespace qd::lists {

struct SearchRequest {
    int reportType = 0; ///< 0..8
    std::array<RuleRow, 4> rows{};
    bool currentOnly = true;
    bool orRows = false;
    bool searchTackle = false; ///< the setting "SearchTackle"
    QStringList userRefTitles;
    QStringList customTitles;
};

class SearchQuery {
public:
    /// True when the type's skeleton joins the tackle table (alias t): "All Types" and
    /// "Lifting Equipment / Lifts" with the setting on.
    static bool usesTackle(int reportType, bool searchTackle);
    /// The FROM and fixed WHERE text of a type, with the markers "/*FT*/" and "/*FW*/".
    static QString skeleton(int reportType, bool searchTackle);

    /// Steps up to the archive condition: skeleton, current-only, the rows, archive. Returns an
    /// empty text and sets `error` when a row's text does not fit its kind.
    static QString whereText(const SearchRequest& request, QString* error);

    /// The query "Search Now" runs: whereText, the markers filled, the select list rebuilt from
    /// `shownFields`, and the tackle replacements when the tackle table is joined. Empty with
    /// `error` set on a row's fault.
    static QString compose(const SearchRequest& request, const ListConditions& conditions,
                           const QStringList& shownFields, QString* error);

    /// The tackle-first forms: every occurrence (any case) of the item columns in `sql` outside
    /// quoted literals is replaced, so that the tackle row's value is used when there is one.
    /// The user's own search texts (inside quotes) are never touched.
    static QString applyTackleReplacements(const QString& sql);

    /// The select list rebuilt from the grid's fields, then the tackle replacements when
    /// `useTackle` (the re-run after column customisation).
    static QString rebuildSelect(const QString& sql, const QStringList& shownFields,
                                 bool useTackle);

    /// "N Reports Located".
    static QString bannerText(qsizetype rows);
};

} // namespace qd::lists
