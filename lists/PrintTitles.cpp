/*
 * Joins two labels into a title, for example "Reports received in the last 7 days".
 */
#include "lists/PrintTitles.h"

namespace qd::lists {

QString PrintTitles::recent(const QString& modeLabel, const QString& dayLabel) {
    return modeLabel + QStringLiteral(" received in the last ") + dayLabel +
           QStringLiteral(" days");
}

} // namespace qd::lists
