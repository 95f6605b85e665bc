/*
 * Shows one asset's values in a form, checks them on Save and sends them to the asset system. A
 * static table describes the property rows; buildGrid makes editors from it, and setValues and
 * values walk those rows to move data in and out. The plant-code boxes cascade: a new discipline
 * refills the majors, a new major the minors, and a chosen minor writes default frequencies into
 * the grid. A loading flag silences that cascade during setValues, so stored values are not
 * overwritten. The loaded values remain the base for whatever the form does not edit.
 */
#include "assets/ui/AssetEditDialog.h"

#include "assets/AssetFormRules.h"
#include "assets/AssetSystemClient.h"
#include "frame/ScreenStyles.h"
#include "platform/Dialogs.h"
#include "session/ServerConnection.h"
#include "session/ServerError.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qd::assets {

using V = AssetFormValues;

namespace {

// Ties the wait cursor to a scope, so it is also taken back when an exception leaves that scope.
// Override cursors stack, hence one restore for each set.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

// Decides the editor's limits in makeEditor and, through isDate, where the value lives.
// ReadOnlyDate is only the starting state: setValues unlocks three of those rows for an asset
// without an exam date.
enum class Kind { Text, ReadOnlyText, Digits, Freq, Date, ReadOnlyDate };

// One property row: where it stands, what it edits and how.
struct RowDef {
    // Neighbouring rows with the same text share one heading, so a row placed away from its group
    // would open a second heading of that name.
    const char* category;
    const char* caption;
    // Serves as the editor's object name and as the key for rowEditor and rowItem, so it has to be
    // unique in the table, ignoring case.
    const char* field;
    Kind kind;
    // Greatest text length, read for Kind::Text only; the other kinds carry 0.
    int limit;
    QString V::*text; // nullptr for user refs and dates
    int index;        // user ref 0-4, or the date
};

// The order here is both the display order and the order in which Enter and Tab move. A row with
// neither a text member nor a date kind is taken for a user ref, so its index must be 0 to 4. Code
// below looks up "NextDate", "ContractualFreq" and the two statutory frequency rows by name and
// uses the result without a null test, so those names must stay in step.
const RowDef kRowDefs[] = {
    {"Nameplate", "Manufacturer", "Manufacturer", Kind::Text, 200, &V::manufacturer, -1},
    {"Nameplate", "Model", "Model", Kind::Text, 200, &V::model, -1},
    {"Nameplate", "Serial Number", "SerialNumber", Kind::Text, 30, &V::serialNumber, -1},
    {"Nameplate", "Date of Manufacture", "ManufactureDate", Kind::Text, 10, &V::manufactureDate,
     -1},
    {"Nameplate", "Safe Limit 1", "SafeLimit1", Kind::Text, 200, &V::safeLimit1, -1},
    {"Nameplate", "Safe Limit 2", "SafeLimit2", Kind::Text, 200, &V::safeLimit2, -1},
    {"Nameplate", "Actual Size", "ActualSize", Kind::Text, 200, &V::actualSize, -1},
    {"User Refs", "User Ref 1", "ItemUserField1", Kind::Text, 200, nullptr, 0},
    {"User Refs", "User Ref 2", "ItemUserField2", Kind::Text, 200, nullptr, 1},
    {"User Refs", "User Ref 3", "ItemUserField3", Kind::Text, 200, nullptr, 2},
    {"User Refs", "User Ref 4", "ItemUserField4", Kind::Text, 200, nullptr, 3},
    {"User Refs", "User Ref 5", "ItemUserField5", Kind::Text, 200, nullptr, 4},
    {"Written Scheme Details", "Electronic Written Scheme", "ElectronicWrittenScheme", Kind::Text,
     200, &V::electronicWrittenScheme, -1},
    {"Written Scheme Details", "Written Scheme Number", "WrittenSchemeNumber", Kind::Text, 200,
     &V::writtenSchemeNumber, -1},
    {"Written Scheme Details", "Written Scheme Size", "WrittenSchemeSize", Kind::Text, 200,
     &V::writtenSchemeSize, -1},
    {"Written Scheme Details", "Fluid Code", "FluidCode", Kind::Text, 200, &V::fluidCode, -1},
    {"Dates and Frequencies", "Last Defect Code", "DefectClassAtLastExam", Kind::ReadOnlyText, 0,
     &V::lastDefectCode, -1},
    {"Dates and Frequencies", "Exam Date", "ExamDate", Kind::ReadOnlyDate, 0, nullptr, V::ExamDate},
    {"Dates and Frequencies", "Contractual Freq", "ContractualFreq", Kind::Digits, 0,
     &V::contractualFreq, -1},
    {"Dates and Frequencies", "Next Exam", "NextDate", Kind::ReadOnlyDate, 0, nullptr, V::NextDate},
    {"Dates and Frequencies", "Stat Thorough Exam", "StatutoryThoroughExamDate", Kind::ReadOnlyDate,
     0, nullptr, V::StatutoryThoroughExamDate},
    {"Dates and Frequencies", "Stat Thorough Freq (M)", "StatutoryThoroughFrequency", Kind::Freq, 0,
     &V::thoroughFreq, -1},
    {"Dates and Frequencies", "Stat Thorough Next Exam", "StatutoryThoroughNextDate",
     Kind::ReadOnlyDate, 0, nullptr, V::StatutoryThoroughNextDate},
    {"Dates and Frequencies", "Stat Interim Exam", "StatutoryInterimExamDate", Kind::ReadOnlyDate,
     0, nullptr, V::StatutoryInterimExamDate},
    {"Dates and Frequencies", "Stat Interim Freq (M)", "StatutoryInterimFrequency", Kind::Freq, 0,
     &V::interimFreq, -1},
    {"Dates and Frequencies", "Stat Interim Next Exam", "StatutoryInterimNextDate",
     Kind::ReadOnlyDate, 0, nullptr, V::StatutoryInterimNextDate},
    {"Dates and Frequencies", "Last Exam Date", "LastExamDate", Kind::ReadOnlyDate, 0, nullptr,
     V::LastExamDate},
    {"Dates and Frequencies", "Planned Start", "PlannedStartDateTime", Kind::ReadOnlyText, 0,
     &V::plannedStart, -1},
    {"Dates and Frequencies", "Planned Finish", "PlannedFinishDateTime", Kind::ReadOnlyText, 0,
     &V::plannedFinish, -1},
    {"Dates and Frequencies", "Next NDT Date", "NextNDTDate", Kind::Date, 0, nullptr,
     V::NextNDTDate},
    {"Inspection", "Mobile Item", "MobileItem", Kind::Text, 2, &V::mobileItem, -1},
    {"Inspection", "Situation Detail", "SituationDetail", Kind::Text, 30, &V::situationDetail, -1},
    {"Inspection", "Item Group", "ItemGroup", Kind::Text, 200, &V::itemGroup, -1},
    {"Inspection", "Item Comments", "ItemComments", Kind::Text, 400, &V::itemComments, -1},
    {"Inspection", "Holding Surveyor", "HoldingSurveyor", Kind::ReadOnlyText, 0,
     &V::holdingSurveyor, -1},
    {"Inspection", "Next Insp Surveyor", "NextInspectionSurveyor", Kind::ReadOnlyText, 0,
     &V::nextInspectionSurveyor, -1},
};

// The dates that an asset never examined lets the user set.
constexpr int kNextDates[] = {V::NextDate, V::StatutoryThoroughNextDate,
                              V::StatutoryInterimNextDate};

// Covers the read-only kind too, because both kinds keep their value in the dates array and not in
// a text member.
bool isDate(Kind k) {
    return k == Kind::Date || k == Kind::ReadOnlyDate;
}

QLineEdit* makeEditor(const RowDef& d, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(d.field));
    e->setFrame(false);
    switch (d.kind) {
    case Kind::Text:
        // QLineEdit applies this to text set by code as well, so a loaded value longer than the
        // limit is cut, and values() then returns the cut text.
        e->setMaxLength(d.limit);
        break;
    case Kind::ReadOnlyText:
    case Kind::ReadOnlyDate:
        e->setReadOnly(true);
        break;
    case Kind::Digits:
        // Validators restrict typing only; setText bypasses them, so a loaded value or a default
        // from the plant-code table appears even if it does not match. The editor is the
        // validator's parent and deletes it.
        e->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d+")), e));
        break;
    case Kind::Freq:
        // One to three digits: "120" can be typed, a fourth digit is refused.
        e->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d|\\d\\d|\\d\\d\\d")), e));
        break;
    case Kind::Date:
        break;
    }
    if (isDate(d.kind))
        e->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    return e;
}

// A box in a colour, or back in the window's (invalid colour). A closed drop-down list draws
// its face in the button colour, so it takes the colour there too.
void markBox(QWidget& box, const QColor& colour) {
    // For an editable drop-down this call is enough, which is why markValidation can use it
    // directly on the minor box.
    frame::ScreenStyles::MarkBox(box, colour);
    auto* combo = qobject_cast<QComboBox*>(&box);
    if (combo && !combo->isEditable()) {
        QPalette pal = combo->palette();
        const QPalette window = combo->window()->palette();
        pal.setColor(QPalette::Button, colour.isValid() ? colour : window.color(QPalette::Button));
        combo->setPalette(pal);
    }
}

// Colours the caption and value cells alike. An invalid colour becomes an empty brush, which gives
// the cell back to the view's default and so removes an earlier mark.
void paintRow(QTreeWidgetItem* item, const platform::GridRowStyle& style) {
    for (int c = 0; c < 2; ++c) {
        item->setBackground(c, style.background.isValid() ? QBrush(style.background) : QBrush());
        item->setForeground(c, style.foreground.isValid() ? QBrush(style.foreground) : QBrush());
    }
}

} // namespace

// Ties a table entry to its widgets. The entry is static and the grid owns item and editor, so a
// Row owns nothing and can be copied freely when the vector grows.
struct AssetEditDialog::Row {
    const RowDef* def;
    QTreeWidgetItem* item;
    QLineEdit* editor;
};

// setValues finds the box position by searching this list for the name that disciplineOf returns,
// and the chosen text goes to majorsOf as it stands. The match is exact, so respelling an entry
// here alone would leave the box empty for its assets.
const QStringList& AssetEditDialog::disciplines() {
    static const QStringList list = {
        QStringLiteral("Consultancy Item"),    QStringLiteral("LEV Item"),
        QStringLiteral("Electrical Item"),     QStringLiteral("Machinery Item"),
        QStringLiteral("Power Press Item"),    QStringLiteral("Pressure Item"),
        QStringLiteral("Cons LEV Item"),       QStringLiteral("Cons Electrical Item"),
        QStringLiteral("Cons Machinery Item"), QStringLiteral("Cons Power Press Itm"),
        QStringLiteral("Cons Pressure Item")};
    return list;
}

QColor AssetEditDialog::failingBoxColour() {
    return QColor(0xFF, 0x80, 0x80);
}

AssetEditDialog::AssetEditDialog(session::ServerConnection& fern, QString token, qint64 userId,
                                 QList<session::PlantCode> plantCodes,
                                 QList<session::PlantMajor> plantMajors,
                                 const QStringList& userRefTitles, QWidget* parent)
    : QDialog(parent)
    , m_fern(fern)
    , m_token(std::move(token))
    , m_userId(userId)
    , m_codes(std::move(plantCodes))
    , m_majors(std::move(plantMajors)) {
    setObjectName(QStringLiteral("TCreateUpdateAsset"));
    setWindowTitle(QStringLiteral("Asset Maintenance"));
    resize(560, 720);

    m_identity = new QLabel(this);
    m_identity->setObjectName(QStringLiteral("IdentityLabel"));
    m_itemId = new QLineEdit(this);
    m_itemId->setObjectName(QStringLiteral("VELItemIdEdit"));
    m_itemId->setReadOnly(true);
    auto* clearItemId = new QPushButton(QStringLiteral("Clear Item Id"), this);
    clearItemId->setVisible(false);
    connect(clearItemId, &QPushButton::clicked, m_itemId, &QLineEdit::clear);

    m_discipline = new QComboBox(this);
    m_discipline->setObjectName(QStringLiteral("DisciplineCombo"));
    m_discipline->addItems(disciplines());
    m_discipline->setMaxVisibleItems(12);
    // Adding items to an empty drop-down selects the first one; -1 keeps "nothing chosen" as the
    // starting state.
    m_discipline->setCurrentIndex(-1);
    m_major = new QComboBox(this);
    m_major->setObjectName(QStringLiteral("pCodeMajor"));
    m_minor = new QComboBox(this);
    m_minor->setObjectName(QStringLiteral("pCodeMinor"));
    m_minor->setEditable(true);
    // Text typed into the box must not become a list entry, since minorChanged relies on entries
    // carrying an index into m_codes.
    m_minor->setInsertPolicy(QComboBox::NoInsert);
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("Description"));
    // No zero and no leading zero: "7" and "12" pass, "0" and "05" do not. The pattern sets no
    // upper bound, so "25" can still be typed into the copies box.
    const QRegularExpression positive(QStringLiteral("[1-9]\\d*"));
    m_itemCount = new QLineEdit(this);
    m_itemCount->setObjectName(QStringLiteral("ItemCount"));
    m_itemCount->setValidator(new QRegularExpressionValidator(positive, m_itemCount));
    // Neither visible nor editable, yet the box still takes part: setValues fills it, values()
    // reads it back and markValidation includes it.
    m_itemCount->setReadOnly(true);
    m_itemCount->setVisible(false);
    m_copiesCaption = new QLabel(QStringLiteral("Create this many copies (1-20)"), this);
    m_copies = new QLineEdit(QStringLiteral("1"), this);
    m_copies->setObjectName(QStringLiteral("Copies"));
    m_copies->setValidator(new QRegularExpressionValidator(positive, m_copies));
    m_copies->setMaximumWidth(60);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

    auto* top = new QGridLayout;
    top->addWidget(m_identity, 0, 0, 1, 4);
    top->addWidget(new QLabel(QStringLiteral("Item Id"), this), 1, 0);
    top->addWidget(m_itemId, 1, 1, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Plant Code"), this), 2, 0);
    top->addWidget(m_discipline, 2, 1);
    top->addWidget(m_major, 2, 2);
    top->addWidget(m_minor, 2, 3);
    top->addWidget(new QLabel(QStringLiteral("Description"), this), 3, 0);
    top->addWidget(m_description, 3, 1, 1, 3);
    auto* itemCountCaption = new QLabel(QStringLiteral("Item Count"), this);
    itemCountCaption->setVisible(false);
    top->addWidget(itemCountCaption, 4, 0);
    top->addWidget(m_itemCount, 4, 1);
    top->setColumnStretch(1, 2);
    top->setColumnStretch(2, 2);
    top->setColumnStretch(3, 3);

    m_grid = new QTreeWidget(this);
    m_grid->setObjectName(QStringLiteral("PropertyGrid"));
    m_grid->setColumnCount(2);
    m_grid->setHeaderHidden(true);
    m_grid->setRootIsDecorated(true);
    buildGrid(userRefTitles);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_copiesCaption);
    bottom->addWidget(m_copies);
    bottom->addStretch(1);
    bottom->addWidget(m_save);
    bottom->addWidget(cancel);
    bottom->addWidget(clearItemId);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);

    // Connected only after the disciplines are in and the selection is cleared, so building the
    // form does not start the cascade.
    connect(m_discipline, &QComboBox::currentIndexChanged, this, [this] { disciplineChanged(); });
    connect(m_major, &QComboBox::currentIndexChanged, this, [this] { majorChanged(); });
    connect(m_minor, &QComboBox::currentIndexChanged, this, [this] { minorChanged(); });
    connect(m_save, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    fillMajors(QString());
}

// Defined here because the header only declares Row, and destroying the vector of rows needs the
// complete type.
AssetEditDialog::~AssetEditDialog() = default;

// Walks the table once, opening a heading whenever the category text changes, and records each row
// in m_rows in table order. Runs once from the constructor; another call would append a second set
// of rows.
void AssetEditDialog::buildGrid(const QStringList& userRefTitles) {
    QTreeWidgetItem* category = nullptr;
    for (const RowDef& d : kRowDefs) {
        if (!category || category->text(0) != QLatin1String(d.category)) {
            category = new QTreeWidgetItem(m_grid, {QLatin1String(d.category)});
            category->setFirstColumnSpanned(true);
            QFont bold = category->font(0);
            bold.setBold(true);
            category->setFont(0, bold);
            category->setFlags(Qt::ItemIsEnabled);
        }
        QString caption = QLatin1String(d.caption);
        // The three tests together pick out the user refs. value() gives an empty string past the
        // end of the list, so with two titles supplied the third row keeps "User Ref 3".
        if (d.index >= 0 && !d.text && !isDate(d.kind) &&
            !userRefTitles.value(d.index).trimmed().isEmpty())
            caption = userRefTitles.value(d.index);
        auto* item = new QTreeWidgetItem(category, {caption});
        QLineEdit* editor = makeEditor(d, m_grid);
        m_grid->setItemWidget(item, 1, editor);
        // Lets eventFilter see the keys before the editor and the dialog do.
        editor->installEventFilter(this);
        m_rows.push_back({&d, item, editor});
    }
    m_grid->expandAll();
    m_grid->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->header()->setStretchLastSection(true);
}

// Ignores case and gives nullptr for a name the table lacks; a caller passing a name that is not
// fixed has to test for that.
QLineEdit* AssetEditDialog::rowEditor(const QString& field) const {
    for (const Row& r : m_rows)
        if (field.compare(QLatin1String(r.def->field), Qt::CaseInsensitive) == 0)
            return r.editor;
    return nullptr;
}

QTreeWidgetItem* AssetEditDialog::rowItem(const QString& field) const {
    for (const Row& r : m_rows)
        if (field.compare(QLatin1String(r.def->field), Qt::CaseInsensitive) == 0)
            return r.item;
    return nullptr;
}

bool AssetEditDialog::eventFilter(QObject* watched, QEvent* event) {
    // Enter and Tab in the property grid go to the next row.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Finds the row whose editor received the key; a key from any other watched object
            // matches nothing and goes to the base class. Read-only rows are visited as well.
            // Shift+Tab arrives as a different key code and so keeps Qt's own handling.
            for (size_t i = 0; i < m_rows.size(); ++i) {
                if (m_rows[i].editor != watched)
                    continue;
                if (i + 1 < m_rows.size()) {
                    m_grid->setCurrentItem(m_rows[i + 1].item);
                    m_grid->scrollToItem(m_rows[i + 1].item);
                    m_rows[i + 1].editor->setFocus(Qt::TabFocusReason);
                    m_rows[i + 1].editor->selectAll();
                    // Consuming the key stops Qt from moving the focus a second time and keeps
                    // Enter from reaching the dialog's default button.
                    return true;
                }
                // Tab is let through here, so focus can leave the grid after its last row.
                if (key != Qt::Key_Tab) // Enter on the last row does not press "Save"
                    return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AssetEditDialog::fillMajors(const QString& discipline) {
    // Clearing and refilling would otherwise fire majorChanged several times with half-built
    // contents. As the signal is held back, a caller that wants the minors refreshed has to do it
    // itself, as disciplineChanged does.
    const QSignalBlocker block(m_major);
    m_major->clear();
    m_major->addItems(AssetFormRules::majorsOf(m_majors, discipline));
    m_major->setCurrentIndex(-1);
}

// Lists the minors whose record has this major, ignoring case; an empty major leaves the list
// empty. Each entry carries its position in m_codes, so two entries with the same text still lead
// to their own records.
void AssetEditDialog::fillMinors(const QString& major) {
    const QSignalBlocker block(m_minor);
    m_minor->clear();
    for (int i = 0; i < m_codes.size(); ++i)
        if (!major.isEmpty() &&
            m_codes[i].velPlantCodePart1.compare(major, Qt::CaseInsensitive) == 0)
            m_minor->addItem(m_codes[i].velPlantCodePart2, i); // the record id is the key
    m_minor->setCurrentIndex(-1);
    m_minor->setEditText(QString());
}

void AssetEditDialog::disciplineChanged() {
    if (m_loading)
        return;
    fillMajors(m_discipline->currentText());
    // Called by hand because fillMajors blocks the signal. The major is now empty, so this clears
    // the minors and the validity flag too.
    majorChanged();
}

void AssetEditDialog::majorChanged() {
    if (m_loading)
        return;
    fillMinors(m_major->currentText());
    // Removes a mark left by a failed save, which referred to the minor just cleared.
    frame::ScreenStyles::MarkBox(*m_minor, QColor());
    // The emptied minor no longer names a pair of the table until one is chosen again.
    m_plantCodeValid = false;
}

void AssetEditDialog::minorChanged() {
    // An index of -1 means the list was cleared or the text is free, so there is no record to take
    // defaults from.
    if (m_loading || m_minor->currentText().isEmpty() || m_minor->currentIndex() < 0)
        return;
    // value() returns a copy; binding it to a const reference keeps that copy alive to the end of
    // the method.
    const session::PlantCode& code = m_codes.value(m_minor->currentData().toInt());
    rowEditor(QStringLiteral("ContractualFreq"))->setText(code.defaultContractualFrequency);
    // Set before the statutory text is split, because the pair exists in the table even if its
    // default frequencies cannot be read. In that case the contractual frequency is already
    // replaced, while both statutory rows keep what they had.
    m_plantCodeValid = true;
    frame::ScreenStyles::MarkBox(*m_minor, QColor());
    const auto split = AssetFormRules::splitStatutory(code.defaultStatutoryFrequencies);
    if (!split) {
        platform::Dialogs::error(
            this, AssetFormRules::statutoryFormatError(code.defaultStatutoryFrequencies),
            QStringLiteral("Plant Code Table error"));
        return;
    }
    rowEditor(QStringLiteral("StatutoryInterimFrequency"))->setText(split->interim);
    rowEditor(QStringLiteral("StatutoryThoroughFrequency"))->setText(split->thorough);
}

// Loads in dependency order: discipline, majors, major, minors, minor, then the grid. Can be
// called again on the same dialog, since it resets boxes, locks and visibility from the new values
// each time.
void AssetEditDialog::setValues(const AssetFormValues& v) {
    // Setting the discipline and major below fires their signals; with this flag up the handlers
    // return at once and do not wipe what is being loaded.
    m_loading = true;
    m_opened = v;
    m_identity->setText(v.updateMode ? QStringLiteral("Asset Id : ") + v.assetInternalId
                                     : QStringLiteral("Location Id : ") + v.locationId);
    m_copiesCaption->setVisible(v.multiCopyMode);
    m_copies->setVisible(v.multiCopyMode);
    m_copies->setText(v.copies);
    m_itemId->setText(v.itemNumber);
    m_itemCount->setText(v.itemCount);

    const QString discipline = AssetFormRules::disciplineOf(m_codes, v.major);
    // The discipline is not stored with the asset but derived from its major. A name missing from
    // the list gives -1, and the majors are then filled for an empty discipline.
    m_discipline->setCurrentIndex(v.major.isEmpty() ? -1 : int(disciplines().indexOf(discipline)));
    // Looked up here because minorChanged, which normally sets the flag, does not run during
    // loading.
    m_plantCodeValid =
        !v.minor.isEmpty() && AssetFormRules::plantCodeExists(m_codes, v.major, v.minor);
    fillMajors(m_discipline->currentIndex() >= 0 ? discipline : QString());
    int major = -1;
    for (int i = 0; i < m_major->count() && !v.major.isEmpty(); ++i)
        if (m_major->itemText(i).compare(v.major, Qt::CaseInsensitive) == 0)
            major = i;
    if (major < 0 && !v.major.isEmpty()) { // a code the table no longer has still shows
        // Without this entry the box would stay empty and values() would lose the asset's major.
        m_major->addItem(v.major);
        major = m_major->count() - 1;
    }
    m_major->setCurrentIndex(major);
    fillMinors(m_major->currentText());
    {
        const QSignalBlocker block(m_minor);
        m_minor->setCurrentIndex(-1);
        // Put in as text and not as a selection, so a minor the table lacks still shows and the
        // asset's own frequencies are not replaced by defaults. With the index at -1, picking that
        // same code from the list later still counts as a change and brings them.
        m_minor->setEditText(v.minor);
    }
    m_description->setText(v.description);

    AssetFormValues shown = v;
    // The contractual box shows a value worked out from the two plan frequencies; whatever
    // v.contractualFreq holds is not displayed. Only the copy is altered, so m_opened keeps what
    // was passed in.
    shown.contractualFreq =
        AssetFormRules::contractualDisplay(v.planFrequency, v.planInterimFrequency);
    for (Row& r : m_rows) {
        if (r.def->text)
            r.editor->setText(shown.*(r.def->text));
        else if (isDate(r.def->kind))
            r.editor->setText(shown.dates[size_t(r.def->index)].text);
        else
            r.editor->setText(shown.userRefs[size_t(r.def->index)]);
        // Setting text leaves the cursor at its end; moving it back shows the beginning of a long
        // value.
        r.editor->setCursorPosition(0);
    }
    m_save->setEnabled(v.saveAllowed);
    // A blank exam date is the test for "never examined". The loop sets the lock both ways, so
    // loading an examined asset afterwards locks the three dates again.
    const bool neverExamined = v.dates[V::ExamDate].text.trimmed().isEmpty();
    for (int d : kNextDates)
        rowEditor(QLatin1String(V::dateFieldName(V::DateField(d))))->setReadOnly(!neverExamined);
    // On an update the discipline and major are fixed, while the minor can still be changed within
    // that major.
    m_discipline->setEnabled(!v.updateMode);
    m_major->setEnabled(!v.updateMode);
    m_loading = false;
}

AssetFormValues AssetEditDialog::values() const {
    // Starting from the loaded values carries over the mode, the ids and the plan frequencies,
    // which have no editor here.
    AssetFormValues v = m_opened;
    v.copies = m_copies->text();
    v.itemNumber = m_itemId->text();
    v.itemCount = m_itemCount->text();
    v.major = m_major->currentText();
    v.minor = m_minor->currentText();
    v.description = m_description->text();
    for (const Row& r : m_rows) {
        if (r.def->text) {
            v.*(r.def->text) = r.editor->text();
        } else if (isDate(r.def->kind)) {
            V::DateBox& b = v.dates[size_t(r.def->index)];
            b.text = r.editor->text();
            // Blank or unreadable text gives an invalid QDate, while b.text keeps exactly what was
            // typed, so the two can be told apart later.
            b.value = QDate::fromString(b.text.trimmed(), QLatin1String(V::kDateFormat));
        } else {
            v.userRefs[size_t(r.def->index)] = r.editor->text();
        }
    }
    return v;
}

void AssetEditDialog::markRow(const QString& field, bool failing) {
    const platform::GridRowStyle style =
        failing ? frame::ScreenStyles::RequiredStyle() : frame::ScreenStyles::emptyStyle();
    // The editor lies over the second cell, so colouring the item alone would leave the value
    // looking unmarked; both are coloured.
    paintRow(rowItem(field), style);
    markBox(*rowEditor(field), style.background);
}

// validate returns one bit per failed check, and every box is repainted from those bits, so a
// corrected field loses its mark on the next try. A bit with no box here still blocks the save, so
// a new check also needs a line that shows it.
bool AssetEditDialog::markValidation(const AssetFormValues& v) {
    using R = AssetFormRules;
    const int failed = R::validate(v, m_plantCodeValid);
    const std::pair<QWidget*, int> boxes[] = {{m_copies, R::Copies},
                                              {m_major, R::Major},
                                              {m_minor, R::Minor},
                                              {m_itemCount, R::ItemCount},
                                              {m_description, R::Description}};
    for (const auto& [box, check] : boxes)
        markBox(*box, (failed & check) ? failingBoxColour() : QColor());
    markRow(QStringLiteral("NextDate"), failed & R::NextExam);
    markRow(QStringLiteral("ContractualFreq"), failed & R::ContractualFreq);
    // Has to follow the loop, which repaints the minor from its own check and would erase this
    // mark. No else branch is needed, as the loop has already cleared the box.
    if (failed & R::PlantCodeValid)
        frame::ScreenStyles::MarkBox(*m_minor, frame::ScreenStyles::RequiredStyle().background);
    return failed == 0;
}

void AssetEditDialog::SaveClick() {
    if (QWidget* f = focusWidget()) // post a pending edit of the property grid
        f->clearFocus();
    // Off before the form is read, so another click cannot start a second save while this one
    // runs.
    m_save->setEnabled(false);
    // One snapshot serves the check, the choice of method, the parameters and the caption, so they
    // cannot disagree.
    const AssetFormValues v = values();
    if (!markValidation(v)) {
        m_save->setEnabled(true);
        return;
    }
    QString failure, refused;
    bool saved = false;
    {
        // The inner scope ends before any message box opens, so the user does not get the wait
        // cursor over it.
        BusyCursor busy;
        try {
            const AssetSystemClient::Outcome o = AssetSystemClient::outcomeOf(
                m_fern.callMethod(AssetFormRules::saveMethod(v),
                                  AssetFormRules::saveParams(v, m_token, m_userId)),
                QString());
            // An answer from the asset system, yes or no, lands in saved and refused; an exception
            // lands in failure. The two kinds of error are shown under different titles below.
            saved = o.success;
            refused = o.error;
        } catch (const AssetFormRules::DateTextError& e) {
            failure = e.message();
        } catch (const session::ServerError& e) {
            failure = e.text();
        }
    }
    // "Save" is offered again after a refusal or an error, so a corrected form can be sent.
    m_save->setEnabled(true);
    if (!failure.isEmpty()) {
        platform::Dialogs::error(this, failure, QStringLiteral("Lumbrel"));
        return;
    }
    if (saved) {
        // The form keeps what it sent, also the two plan frequencies made from its boxes.
        m_opened = v;
        // The plan frequencies have no editor, so v still holds the loaded ones. Recomputing them
        // from the three frequency boxes makes values() agree with the form after the dialog
        // closes. A refused save never gets here and leaves m_opened as loaded.
        const AssetFormRules::PlanFrequencies plan =
            AssetFormRules::planFrequencies(v.thoroughFreq, v.interimFreq, v.contractualFreq);
        m_opened.planFrequency = plan.plan;
        m_opened.planInterimFrequency = plan.planInterim;
        accept();
        return;
    }
    platform::Dialogs::error(this, refused, AssetFormRules::saveCaption(v));
}

} // namespace qd::assets
