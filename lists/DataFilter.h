#pragma once
// The standing data filter: the user's choice (report type, combination, up to four rule rows,
// on or off), its stored form under the "Filter" settings key, and the two lists every list
// query joins — FilterTables (entry 0 "global g, ", entry 1 the extra FROM text) and
// FilterConditions (lines that follow the policy condition).

#include "lists/FieldRules.h"

#include <QString>
#include <QStringList>

#include <array>

namespace qd::platform {
class Settings;
}

namespace qd::lists {

/// What the filter dialog shows and stores.
struct FilterChoice {
    bool enabled = false;
    bool orRows = false;
    int reportType = 0;
    std::array<RuleRow, 4> rows{};
};

/// The lists a choice gives.
struct FilterLists {
    QStringList tables;
    QStringList conditions;
};

class DataFilter {
public:
    /// The stored choice: missing "Enabled" or "OrFilter" mean off and "And"; a report type
    /// outside 0..6 counts as "All Types". When the filter is off the rows stay [None], as the
    /// dialog shows them.
    static FilterChoice load(const platform::Settings& settings);
    /// Writes every value of the choice (on or off).
    static bool store(platform::Settings& settings, const FilterChoice& choice);

    /// The lists of a choice. Empty lists when the filter is off. A row takes part only while
    /// every row above it has a field; the rows are joined by "and " or "or " inside one
    /// bracket. Returns false and sets `error` (naming the row) when a row's text does not fit
    /// its kind; `out` is then left as it was, so a failed build changes nothing.
    static bool build(const FilterChoice& choice, FilterLists* out, QString* error);

    /// The rows that take part: those up to the first [None].
    static int activeRowCount(const FilterChoice& choice);
};

} // namespace qd::lists
