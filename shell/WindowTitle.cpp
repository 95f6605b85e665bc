/*
 * Joins a product spelling chosen by the moment to a fixed tail, with the filter marker between
 * them when a filter is active.
 */
#include "shell/WindowTitle.h"

namespace qd::shell {

QString WindowTitle::text(Moment moment, bool filterActive) {
    const QString product =
        moment == Moment::Start ? QStringLiteral("q-docket") : QStringLiteral("q-Docket");
    const QString tail = QStringLiteral("Electronic Inspection Reports");
    if (filterActive)
        return product + QStringLiteral(" - Filter Active - ") + tail;
    return product + QStringLiteral(" - ") + tail;
}

} // namespace qd::shell
