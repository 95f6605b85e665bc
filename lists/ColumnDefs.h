#pragma once
// The column table shared by every report list, and the decisions the list grids take from it.
// Plain data and a plain description: the grid component turns the description into columns.

#include <QList>
#include <QString>
#include <QStringList>
#include <Qt>

#include <array>
#include <cstdint>
#include <span>

namespace qd::lists {

/// Kind of a column in the table.
enum ColumnKind : std::uint8_t {
    KindText = 0,         ///< text
    KindDate = 1,         ///< date
    KindNumberAsText = 2, ///< number shown as text
};

/// One row of the column table. FieldName is the result-column name the list SELECT builder
/// produces ("g_polno", "g@observations", "TheNextExam"); Visible means shown when a list opens
/// for the first time.
struct TColumnDef {
    const char* FieldName;
    const char* Caption;
    std::uint8_t Kind;
    bool Visible;
};

/// Number of rows of the column table.
inline constexpr int kColumnDefCount = 62;

/// The 62 rows, in column order. Row 0 ("g_reportid") is the key field of every list.
extern const std::array<TColumnDef, kColumnDefCount> ColumnDefs;

/// The editor a grid column gets.
enum class EditorKind {
    Text,       ///< plain text
    Date,       ///< date only, no time; values are date-times
    ImageCombo, ///< value shown through a lookup list with images
};

/// Which lookup list an image-combo column copies its items from.
enum class LookupList { None, Severity, ReportType };

/// Where a column's caption comes from.
enum class CaptionSource {
    Row,         ///< the row's Caption
    UserRefTitle ///< one of the user-reference titles of the settings
};

/// What a grid does with one row of the column table.
struct GridColumnSetup {
    int index = 0;         ///< row number in the table
    QString componentName; ///< the view's name + "Col" + index
    QString fieldName;     ///< the data field
    QString caption;       ///< the header text
    CaptionSource captionSource = CaptionSource::Row;
    int userRefTitle = 0;     ///< 1…5 when captionSource is UserRefTitle, else 0
    bool visible = false;     ///< shown before any saved layout is applied
    bool customizable = true; ///< offered in the column chooser
    EditorKind editor = EditorKind::Text;
    LookupList lookup = LookupList::None;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool displayRule = false; ///< cell text goes through applyDisplayRule
    int minWidth = 65;        ///< pixels
};

/// The main window's titles of the five user-reference columns before the settings change them:
/// "User Ref", "User Ref 2" … "User Ref 5".
QStringList defaultUserRefTitles();

/// Describes the grid columns for `defs`, one entry per row in order.
/// `viewName` names the components ("<viewName>Col<i>"). `userRefTitles` holds the captions of
/// "g_userref", "g_userref2" … "g_userref5" (entries 0…4, used as they are, also when empty); a
/// missing entry keeps the default title of defaultUserRefTitles().
/// Rules: "g_userref…" rows take their title, their own visibility, a text editor with the
/// display rule; "x_custom…" rows keep their caption, are hidden and not offered in the column
/// chooser; "g_severity" / "g_reporttype" get an image combo with their lookup list, centred,
/// no display rule; other rows: kind 1 a centred date editor, else a left-aligned text editor
/// with the display rule.
QList<GridColumnSetup> SetupGridColumns(const QString& viewName, const QStringList& userRefTitles,
                                        std::span<const TColumnDef> defs = ColumnDefs);

/// The key field of a grid built from `defs`: the FieldName of the first row; empty when none.
QString keyFieldName(std::span<const TColumnDef> defs = ColumnDefs);

/// Index of the row with this field name (compared without regard to case), or -1.
int columnDefIndex(const QString& fieldName, std::span<const TColumnDef> defs = ColumnDefs);

/// The text a cell shows for a column with the display rule: every "~~" becomes one blank and
/// every TAB two blanks.
QString applyDisplayRule(const QString& text);

/// One entry of a lookup list: the stored value and its text.
struct LookupItem {
    int value;
    const char* text;
};

/// Severity lookup: 1 "Clear" … 5 "Not Available".
std::span<const LookupItem> severityItems();
/// Report-type lookup: the 82 form codes in their fixed order (value = report type number).
std::span<const LookupItem> reportTypeItems();

} // namespace qd::lists
