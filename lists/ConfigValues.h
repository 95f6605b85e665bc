#pragma once
// The rules of the configuration dialog that need no widgets: the print-scale list and its
// arithmetic, and the whole numbers the dialog accepts.

#include <QString>
#include <QStringList>

#include <optional>

namespace qd::lists {

class ConfigValues {
public:
    /// "125%" … "75%" in steps of five: entry i prints at scale (i + 21) / 20, so "100%" is the
    /// default 1.3 and a larger percentage is a smaller scale.
    static QStringList printScaleEntries();
    static double scaleOfEntry(int entry);
    /// The entry shown for a stored scale: round((scale + 0.005) × 20) − 21, kept inside the
    /// list so that a scale from an outside edit can never be written back as a scale that is
    /// not in it.
    static int entryOfScale(double scale);

    /// The value of a text that is a whole number (blanks around it allowed), else nullopt.
    static std::optional<int> wholeNumber(const QString& text);
    /// "[" + text + "] is not a valid number".
    static QString invalidNumberText(const QString& text);
    /// The label beside the time-out slider: "60 seconds.".
    static QString secondsText(int seconds);
};

} // namespace qd::lists
