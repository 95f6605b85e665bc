#pragma once
// The alerts window's three list queries (overdue examinations, outstanding actions, items the
// inspector could not examine), their tab captions and the statements that clear items from
// them. Pure text; nothing here talks to the server. Only integers and dates computed here reach
// the texts.

#include "lists/TodayQuery.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace qd::lists {

/// The settings the alert queries depend on (read afresh for each refresh).
struct AlertSettings {
    int slack = 0;            ///< "Slack": days of grace before an examination is overdue
    bool includeThor = true;  ///< count the next thorough-examination date
    bool includeWork = true;  ///< count the next working/interim inspection date
    bool includePlan = false; ///< count the planned next exam (earliest of the three dates)
    int repairLevel = 3;      ///< "RepairLevel": least severity in the actions tab
    bool autoClense = true;   ///< actions of current reports only
};

class AlertQuery {
public:
    /// The tabs, in the order they are shown.
    enum Tab { Overdues = 0, Actions = 1, NotAvails = 2 };
    static constexpr int kTabCount = 3;

    /// The date a due date must lie before to count as overdue: today − slack days as
    /// "yyyy-MM-dd" when the date is included, else the zero date "1899-12-30".
    static QString dueLimit(QDate today, int slack, bool included);

    /// The part every query shares, from " FROM " up to and including "WHERE /*FW*/ ".
    static QString fromClause();
    /// The list queries with the filter markers, select lists still to be rebuilt.
    static QString overdueQuery(QDate today, const AlertSettings& s);
    static QString notAvailQuery();
    static QString actionsQuery(const AlertSettings& s);
    static QString query(Tab tab, QDate today, const AlertSettings& s);

    /// The query a refresh runs: the tab's text, the markers filled
    /// (QueryComposer::ApplyFilterPlaceholders), the select list rebuilt from `shownFields`.
    static QString compose(Tab tab, QDate today, const AlertSettings& s,
                           const ListConditions& conditions, const QStringList& shownFields);

    /// The tab caption after a load of `rows` rows.
    static QString caption(Tab tab, int rows, const AlertSettings& s);
    /// The question before "Clear All Items" for the tab (caption "Confirm Remove All").
    static QString confirmClearAllText(Tab tab);

    /// One statement that marks every row `currentQuery` lists: overdues and not-availables
    /// as "ignore overdue", actions as complete. The query is taken from its first " FROM " to
    /// its end (for the Actions tab without any ORDER BY part). Empty when the query has no
    /// " FROM ".
    static QString clearAllStatement(Tab tab, const QString& currentQuery);
    /// The statement run once per selected row, with the item id bound to :RepId.
    static QString clearSelectedStatement(Tab tab);

    /// The preview line under an action row: every "~~" a blank, every tab two blanks.
    static QString previewText(const QString& action);
};

} // namespace qd::lists
