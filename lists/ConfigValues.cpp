/*
 * Converts between print scales and list positions, and parses and words the configuration
 * dialog's numbers.
 */
#include "lists/ConfigValues.h"

#include <cmath>

namespace qd::lists {

QStringList ConfigValues::printScaleEntries() {
    QStringList entries;
    for (int percent = 125; percent >= 75; percent -= 5)
        entries << QString::number(percent) + QLatin1Char('%');
    return entries;
}

double ConfigValues::scaleOfEntry(int entry) {
    return (entry + 21) / 20.0;
}

int ConfigValues::entryOfScale(double scale) {
    // NaN or infinity selects entry 5, "100%".
    if (!std::isfinite(scale))
        return 5;
    // For 1.3: 1.305 × 20 = 26.1, rounded to 26, less 21 gives entry 5. Clamping precedes the cast
    // because an oversized double has no defined int value.
    const double entry = std::round((scale + 0.005) * 20) - 21;
    return int(std::clamp(entry, 0.0, 10.0));
}

std::optional<int> ConfigValues::wholeNumber(const QString& text) {
    bool ok = false;
    // Values beyond the int range also fail.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString ConfigValues::invalidNumberText(const QString& text) {
    return QLatin1Char('[') + text + QStringLiteral("] is not a valid number");
}

QString ConfigValues::secondsText(int seconds) {
    return QString::number(seconds) + QStringLiteral(" seconds.");
}

} // namespace qd::lists
