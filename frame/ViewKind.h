#pragma once
// The kinds of screens the main window docks, and which of them are kept while hidden.

#include <QString>

namespace qd::frame {

/// One value per view slot of the main window, plus the screens that have no slot.
enum class ViewKind {
    Recent,
    Search,
    Alerts,
    Graph,
    Dates,
    History,
    Locations,
    Html,
    Pdf,
    Login,
    PolicySelection,
    Account,
};

/// Number of ViewKind values (for arrays indexed by kind).
inline constexpr int kViewKindCount = 12;

class ViewKinds {
public:
    /// True for the views that are hidden and kept in their slot when another view takes their
    /// place (search, alerts, dates, HTML, PDF, recent reports, locations). The others (graph,
    /// item history, login, policy selection, account page) are destroyed instead.
    static bool isKept(ViewKind kind);

    /// True for the kinds whose rows depend on the policy selection and the data filter, so
    /// that a change of either rebuilds them (or reloads the one on show): locations, search,
    /// alerts, graph, dates and recent reports. Both changes use this one table.
    static bool isResetByConditionChange(ViewKind kind);

    /// A short English name for messages and debugging ("Recent", "Search", ...).
    static QString name(ViewKind kind);
};

} // namespace qd::frame
