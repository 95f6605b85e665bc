#pragma once
// What a grid remembers between runs: column order, widths and visibility, grouping, sorting and
// the find text. Columns are named by field, so a layout survives changes of the column set
// (unknown fields are ignored, new columns keep their defaults). Stored as UTF-8 JSON text in
// the Binary value "Layout" of a settings key of its own.

#include <QByteArray>
#include <QList>
#include <QString>
#include <Qt>

#include <optional>

namespace qd::platform {

class SettingsStore;

struct GridLayoutState {
    struct Column {
        QString field;
        bool visible = true;
        int width = -1; ///< pixels; -1 = not recorded
        bool operator==(const Column&) const = default;
    };
    struct Level {
        QString field;
        Qt::SortOrder order = Qt::AscendingOrder;
        bool operator==(const Level&) const = default;
    };
    QList<Column> columns; ///< in visual order, left to right
    QList<Level> grouping; ///< outermost first
    QList<Level> sorting;  ///< at most one entry today
    QString findText;

    bool operator==(const GridLayoutState&) const = default;

    /// The value name the layout is kept under in its key.
    static constexpr const char* kValueName = "Layout";

    /// Serialises to JSON text.
    QByteArray toBytes() const;
    /// Parses bytes written by toBytes(); nullopt for anything else (never throws). Entries
    /// without a field name are dropped; widths are kept within 0..10000.
    static std::optional<GridLayoutState> fromBytes(const QByteArray& bytes);

    /// Writes the layout as Binary "Layout" into the key at keyPath, creating it when missing.
    /// False when the store could not save it.
    bool store(SettingsStore& settings, const QString& keyPath) const;
    /// Reads the layout from the key at keyPath; nullopt when the key or the value is absent or
    /// the value is not a layout (a value of another type counts as absent).
    static std::optional<GridLayoutState> load(SettingsStore& settings, const QString& keyPath);
};

} // namespace qd::platform
