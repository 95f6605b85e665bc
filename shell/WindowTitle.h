#pragma once
// Title texts of the main window.

#include <QString>

namespace qd::shell {

class WindowTitle {
public:
    /// Where the title is set: at start (after the saved filter was loaded) or after the data
    /// filter dialog closed with OK. The two places have always spelled the product name
    /// differently ("q-docket" and "q-Docket"); users know both, so both are kept.
    enum class Moment { Start, AfterFilterDialog };

    /// The title for the given moment; `filterActive` is true when the active data filter has
    /// table entries, which adds " - Filter Active".
    static QString text(Moment moment, bool filterActive);
};

} // namespace qd::shell
