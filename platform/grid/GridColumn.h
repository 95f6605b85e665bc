#pragma once
// The description of one grid column: what it shows and how. Plain data, no widgets, so that
// the lists can build their column sets in code that is tested without a display.

#include <QIcon>
#include <QList>
#include <QString>
#include <Qt>
#include <QVariant>

#include <functional>

namespace qd::platform {

/// What a column holds. Date columns are compared and exported as dates; Number columns hold
/// numbers that may be shown as plain text.
enum class GridColumnKind { Text, Date, Number };

/// How a cell is shown.
enum class GridEditorKind {
    Text,        ///< the value as text, passed through the column's display rule when set
    Date,        ///< date only (no time), centred by default
    ImageLookup, ///< the value looked up in the column's lookup list: icon + text
};

/// One entry of an image-and-text lookup: cells whose value equals `value` show `icon` and
/// `text`. Values are compared as numbers when both sides are numeric, else as text.
struct GridLookupItem {
    QVariant value;
    QString text;
    QIcon icon;
};

/// Turns a cell's text into the text shown (for example replacing markers by blanks). Must be
/// cheap and free of side effects: it runs for every painted, exported and searched cell.
using GridDisplayRule = std::function<QString(const QString&)>;

/// One column. `fieldName` names the data field the column shows (matched without regard to
/// case against the field names of the rows); a field missing from the rows shows empty cells.
struct GridColumn {
    QString fieldName;
    QString caption;
    GridColumnKind kind = GridColumnKind::Text;
    bool visible = true;      ///< shown before any saved layout is applied
    bool customizable = true; ///< offered in the column chooser
    int minWidth = 65;        ///< pixels; widths are never set below it
    GridEditorKind editor = GridEditorKind::Text;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    GridDisplayRule displayRule;  ///< optional; Text editor only
    QList<GridLookupItem> lookup; ///< ImageLookup editor only
    QString name;                 ///< optional component name ("<view>Col<i>")

    /// A text column with the given rule (may be empty).
    static GridColumn text(const QString& field, const QString& caption, GridDisplayRule rule = {});
    /// A date-only, centred column.
    static GridColumn date(const QString& field, const QString& caption);
    /// A centred image-and-text lookup column.
    static GridColumn imageLookup(const QString& field, const QString& caption,
                                  QList<GridLookupItem> items);
};

} // namespace qd::platform
