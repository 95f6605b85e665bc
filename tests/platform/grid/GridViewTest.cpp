// Grid widget: layout kept in a settings key, selection and focus, double-click, customisation
// mode and grouping by dropping a column on the group-by box.

#include "GridFixture.h"

#include "platform/grid/GridGroupByBox.h"
#include "platform/grid/GridHeaderView.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/SettingsStore.h"

#include <QDialog>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd::platform;
using namespace qd::platform::test;

namespace {

// Drives the grid widget through its public calls, its model, and signals and events sent by hand,
// then reads the result back from the view, the model or the painted pixels. Each test starts from
// a new view filled with the same fixture rows, so the row numbers and ids expected below depend
// on that data. The layout tests send the state from one view through a settings file, under the
// key on this line, into another view. No window is activated and no real mouse or keyboard is
// needed.
const QString kKey = QStringLiteral("\\Software\\KVD\\Q-docket\\Today3");

// GoogleTest builds a new object of this class for each test, so neither a changed layout nor a
// settings file carries over to the next.
class GridViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureGuiApp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // directory for its settings.
        ASSERT_TRUE(dir.isValid());
        view.setColumns(fixtureColumns());
        view.setRows(fixtureFields(), fixtureRows());
        view.resize(800, 400);
    }
    // Returns the same path throughout a test, which lets a second store open what the first one
    // wrote.
    QString storePath() const { return dir.filePath(QStringLiteral("settings.json")); }

    // Must stay the first member. Members are built in this order, before SetUp runs, and
    // destroyed in reverse, while a QWidget such as the view needs the application object to exist
    // for its whole life.
    GuiAppGuard app;
    QTemporaryDir dir;
    GridView view;
};

TEST_F(GridViewTest, LayoutRoundTripsThroughTheSettingsKey) {
    // These six calls move every part of the layout that is checked below away from its starting
    // value; a part left at its default would compare equal even if it were never stored.
    view.moveColumn(ColNote, 0);
    view.setColumnWidth(ColItem, 180);
    view.model()->setColumnVisible(ColId, false);
    view.model()->groupBy(ColReceived, Qt::DescendingOrder);
    view.model()->sort(ColItem, Qt::DescendingOrder);
    view.setFindText(QStringLiteral("b"));
    const GridLayoutState saved = view.layoutState();
    {
        // The inner block ends this store's life before the second one opens the file, so nothing
        // held only in memory can reach the other view.
        SettingsStore store(storePath());
        ASSERT_TRUE(view.storeLayout(store, kKey));
    }

    GridView other;
    other.setColumns(fixtureColumns());
    other.setRows(fixtureFields(), fixtureRows());
    SettingsStore store(storePath()); // a fresh store reads the file back
    ASSERT_TRUE(other.restoreLayout(store, kKey));
    EXPECT_EQ(other.layoutState(), saved);
    // ColId is missing because it was hidden and ColReceived because it is grouped; the note comes
    // first because it was moved there.
    EXPECT_EQ(other.shownColumns(), (QList<int>{ColNote, ColItem, ColSeverity}));
    EXPECT_EQ(other.columnWidth(ColItem), 180);
    EXPECT_EQ(other.model()->grouping(),
              (QList<GridGroupLevel>{{ColReceived, Qt::DescendingOrder}}));
    EXPECT_EQ(other.model()->sortColumn(), int(ColItem));
    EXPECT_EQ(other.model()->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(other.model()->findText(), "b");
    // Shows that the restored find text really filters the rows and is not merely remembered.
    EXPECT_EQ(other.model()->filteredRowCount(), 4);
}

TEST_F(GridViewTest, AbsentOrForeignLayoutChangesNothing) {
    const GridLayoutState before = view.layoutState();
    SettingsStore store(storePath());
    EXPECT_FALSE(view.restoreLayout(store, kKey)) << "absent key";
    EXPECT_FALSE(store.keyExists(kKey)) << "restoring never creates the key";
    // Creates the key that was absent until now, so that the next two cases fail because of the
    // value and not because of a missing key.
    auto key = store.openKey(kKey, true);
    ASSERT_TRUE(key);
    // The text is valid JSON, yet it is refused: the layout has to be a binary value, whatever it
    // contains.
    ASSERT_TRUE(key->writeText(QStringLiteral("Layout"), QStringLiteral("{}")));
    EXPECT_FALSE(view.restoreLayout(store, kKey)) << "value of another type";
    ASSERT_TRUE(key->writeBinary(QStringLiteral("Layout"), QByteArray("not json")));
    EXPECT_FALSE(view.restoreLayout(store, kKey)) << "unreadable value";
    // Comparing the whole state after all three failures also rules out a layout that was applied
    // in part.
    EXPECT_EQ(view.layoutState(), before);
}

TEST_F(GridViewTest, LayoutIgnoresUnknownFieldsAndKeepsMinimumWidths) {
    GridLayoutState s;
    // The entry "gone" matches no column and is dropped, "ITEM" finds its column in spite of the
    // capitals, and its width of 5 is raised to 65. The severity, id and received columns are not
    // mentioned at all.
    s.columns = {{QStringLiteral("gone"), true, 300},
                 {QStringLiteral("ITEM"), true, 5},
                 {QStringLiteral("note"), false, 120}};
    s.grouping = {{QStringLiteral("gone"), Qt::AscendingOrder},
                  {QStringLiteral("severity"), Qt::DescendingOrder}};
    view.applyLayoutState(s);
    EXPECT_EQ(view.columnWidth(ColItem), 65);
    EXPECT_FALSE(view.model()->isColumnVisible(ColNote));
    // The item column comes first as the only known visible entry, and the unmentioned id and
    // received columns follow it. The note is hidden and severity is taken out by the grouping.
    EXPECT_EQ(view.shownColumns(), (QList<int>{ColItem, ColId, ColReceived}));
    EXPECT_EQ(view.model()->grouping(),
              (QList<GridGroupLevel>{{ColSeverity, Qt::DescendingOrder}}));
}

TEST_F(GridViewTest, SelectionFocusAndDoubleClickTellDataRowsFromGroupRows) {
    view.model()->groupBy(ColSeverity);
    GridModel* m = view.model();
    // Both spies are attached after the grouping, so only signals caused by the steps below are
    // counted.
    QSignalSpy dbl(&view, &GridView::rowDoubleClicked);
    QSignalSpy selection(&view, &GridView::selectionChanged);
    const QModelIndex clear = m->index(0, 0);
    const QModelIndex minor = m->index(1, 0);
    auto* sel = view.treeView()->selectionModel();
    // With the Rows flag each call selects a full row, so the counts below are rows and not cells.
    const auto rows = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    sel->select(m->index(1, 0, minor), rows);
    sel->select(clear, rows);
    sel->select(m->index(0, 0, clear), rows);
    // The count includes the selected group row, while selectedSourceRows() returns the two data
    // rows only.
    EXPECT_EQ(view.selectedRowCount(), 3);
    QList<int> ids;
    for (int r : view.selectedSourceRows())
        ids.append(m->value(r, QStringLiteral("id")).toInt());
    // The order is that of selection, not of display: id 5 under "Minor" was picked before id 1
    // under "Clear".
    EXPECT_EQ(ids, (QList<int>{5, 1}));
    EXPECT_EQ(selection.size(), 3);

    // Taking id 5 out and putting it back moves it behind id 1, so the order follows the latest
    // selection of a row.
    sel->select(m->index(1, 0, minor), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    sel->select(m->index(1, 0, minor), rows); // reselected: now the last one
    ids.clear();
    for (int r : view.selectedSourceRows())
        ids.append(m->value(r, QStringLiteral("id")).toInt());
    EXPECT_EQ(ids, (QList<int>{1, 5}));

    view.treeView()->setCurrentIndex(clear);
    EXPECT_TRUE(view.focusedRow().isGroup());
    Q_EMIT view.treeView()->doubleClicked(clear);
    // Uses column 2 on purpose: a double-click on any cell has to report the row it belongs to.
    Q_EMIT view.treeView()->doubleClicked(m->index(0, 2, minor));
    ASSERT_EQ(dbl.size(), 2);
    EXPECT_TRUE(dbl[0][0].value<GridRowRef>().isGroup());
    const GridRowRef data = dbl[1][0].value<GridRowRef>();
    EXPECT_TRUE(data.isData());
    EXPECT_EQ(m->value(data.sourceRow, QStringLiteral("id")).toInt(), 2);

    view.collapseAll();
    // Source row 3 is counted in the data as it was set, independent of grouping. Focusing it must
    // open the group around it, and only that one, as the last two checks show.
    ASSERT_TRUE(view.focusSourceRow(3)); // id 4, inside the collapsed "Clear" group
    EXPECT_TRUE(view.focusedRow().isData());
    EXPECT_EQ(view.focusedRow().sourceRow, 3);
    EXPECT_TRUE(view.isGroupExpanded(m->index(0, 0)));
    EXPECT_FALSE(view.isGroupExpanded(m->index(1, 0)));
}

TEST_F(GridViewTest, CollapsedGroupsStayCollapsedAcrossReloads) {
    view.model()->groupBy(ColSeverity);
    // The index is fetched again for every call because a reload may invalidate the old ones; the
    // same rows give the same group order, so row 1 is "Minor" each time.
    view.setGroupExpanded(view.model()->index(1, 0), false); // Minor
    view.setRows(fixtureFields(), fixtureRows());
    EXPECT_TRUE(view.isGroupExpanded(view.model()->index(0, 0)));
    EXPECT_FALSE(view.isGroupExpanded(view.model()->index(1, 0)));
    view.expandAll();
    EXPECT_TRUE(view.isGroupExpanded(view.model()->index(1, 0)));
}

TEST_F(GridViewTest, CustomisationModeSignalsBeginAndEnd) {
    QSignalSpy spy(&view, &GridView::customizationChanged);
    view.setCustomizing(true);
    // Repeating the call changes nothing and must not signal again; otherwise the count of two
    // below would be three.
    view.setCustomizing(true);
    auto* chooser = view.findChild<QDialog*>();
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->isVisible());
    chooser->close(); // closing the chooser ends the mode
    // Fatal, because the next lines read both entries: the start of the mode, then its end through
    // the closed chooser.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_TRUE(spy[0][0].toBool());
    EXPECT_FALSE(spy[1][0].toBool());
    EXPECT_FALSE(view.isCustomizing());
}

TEST_F(GridViewTest, DroppingAColumnOnTheGroupByBoxGroupsByIt) {
    auto* box = view.findChild<GridGroupByBox*>();
    ASSERT_NE(box, nullptr);
    // The payload is the column number written as decimal text. The events keep only a pointer to
    // this object, so it has to outlive them.
    QMimeData mime;
    mime.setData(QString::fromLatin1(GridHeaderView::kColumnMimeType),
                 QByteArray::number(int(ColSeverity)));
    // In a real drag a widget gets the drop only after accepting the enter event. Sending directly
    // skips that rule, so the acceptance is checked separately.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(box, &drop);
    EXPECT_EQ(view.model()->grouping(), (QList<GridGroupLevel>{{ColSeverity}}));
    EXPECT_FALSE(view.shownColumns().contains(ColSeverity)) << "a grouped column leaves the header";
    view.model()->ungroup(ColSeverity);
    EXPECT_TRUE(view.shownColumns().contains(ColSeverity));
}

TEST_F(GridViewTest, HeaderClicksSortAndReverse) {
    QHeaderView* h = view.treeView()->header();
    // Emits the header's own signal in place of a mouse click. The first click on a column sorts
    // it upwards, and a second click on the same column reverses it.
    Q_EMIT h->sectionClicked(ColItem);
    EXPECT_EQ(view.model()->sortColumn(), int(ColItem));
    EXPECT_EQ(view.model()->sortOrder(), Qt::AscendingOrder);
    Q_EMIT h->sectionClicked(ColItem);
    EXPECT_EQ(view.model()->sortOrder(), Qt::DescendingOrder);
    // The arrow in the header has to name the same column as the model's sorting.
    EXPECT_EQ(h->sortIndicatorSection(), int(ColItem));
}

} // namespace

// Lists hide most of their columns, often the first and the last; the group row caption must
// still be painted across the row (it once came out blank in that case).
TEST_F(GridViewTest, GroupRowsPaintTheirCaptionWhenOuterColumnsAreHidden) {
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "first and last column hidden" : "all columns shown");
        view.model()->setColumnVisible(ColId, !hide);
        view.model()->setColumnVisible(ColNote, !hide);
        view.model()->groupBy(ColReceived, Qt::DescendingOrder);
        GridTreeView* tree = view.treeView();
        const QModelIndex group = view.model()->index(0, 0);
        ASSERT_TRUE(view.model()->isGroup(group));
        // The rectangle is taken at the item column because that one stays shown in both passes; a
        // hidden column has no visible rectangle to measure.
        const QRect rowRect = tree->visualRect(group.siblingAtColumn(ColItem));
        ASSERT_GT(rowRect.height(), 0);
        // grab() renders the viewport into an image even though the view was never shown.
        const QImage image = tree->viewport()->grab().toImage();
        // Dark text pixels inside the group row, right of the expand arrow (the separating
        // line sits on the row's last pixel row and is light).
        int dark = 0;
        // QRect::bottom() is top + height - 1, so a row 20 pixels high starting at 0 is scanned
        // from 0 to 18 and its last pixel row is left out.
        for (int y = rowRect.top(); y < rowRect.bottom(); ++y)
            for (int x = tree->indentation() + 4; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100)
                    ++dark;
        // A blank row would count close to nothing; the margin of 20 keeps a few stray dark pixels
        // from passing as a caption.
        EXPECT_GT(dark, 20);
        // Clears the grouping so that the next pass groups afresh with the other set of columns.
        view.model()->setGrouping({});
    }
}

// Rows are one line unless a cell's text really wraps, also when the columns widen after the
// rows were laid out (a list is filled before its saved widths and its window size arrive).
TEST_F(GridViewTest, RowsAreOneLineUnlessACellWraps) {
    QList<QVariantList> rows = fixtureRows();
    const QString longText = QStringLiteral("an item name long enough to wrap in a narrow column");
    rows[0][1] = longText;
    view.setRows(fixtureFields(), rows);
    GridModel* model = view.model();
    GridTreeView* tree = view.treeView();
    QModelIndex wrapping, plain;
    // Nothing is grouped, so the top-level rows are the data rows. One index ends up on the long
    // text and the other on the last of the remaining rows.
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, ColItem);
        (i.data().toString() == longText ? wrapping : plain) = i;
    }
    ASSERT_TRUE(wrapping.isValid() && plain.isValid());

    view.setColumnWidth(ColItem, 70);
    // Taken from a short item while the column is narrow; this height is the yardstick for all the
    // checks that follow.
    const int oneLine = tree->visualRect(plain).height();
    EXPECT_GT(tree->visualRect(wrapping).height(), oneLine) << "wraps while narrow";

    // Widening comes after the rows were measured at 70, so a height kept from the narrow layout
    // would be caught in the loop.
    view.setColumnWidth(ColItem, 600);
    for (int r = 0; r < model->rowCount(); ++r)
        EXPECT_EQ(tree->visualRect(model->index(r, ColItem)).height(), oneLine) << "row " << r;

    // Exactly as wide as the text needs: still one line.
    const int needed = tree->itemDelegate()->sizeHint(QStyleOptionViewItem(), wrapping).width();
    // The boundary case: if the row height were worked out with even slightly less room than the
    // delegate asks for, the text would wrap at this width.
    view.setColumnWidth(ColItem, needed);
    EXPECT_EQ(tree->visualRect(wrapping).height(), oneLine);
}

// The keyboard reaches what the mouse does: Enter on a row acts as a double-click on it, and
// Ctrl+F's target puts the caret in the find box even when the list keeps it hidden.
// A key press without a keyboard device: the test keyboard of QTest outlives the application
// object of this program and crashed it at exit.
void press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The three zeros are the native key codes, which a made-up event does not have, and the null
    // pointer stands for the device. sendEvent() delivers at once, so the event can live on the
    // stack.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, 0, 0, 0, QString(), false, 1, nullptr);
    QApplication::sendEvent(w, &event);
}

TEST_F(GridViewTest, EnterActsOnTheCurrentRowAndTheFindBoxTakesTheFocus) {
    QSignalSpy dbl(&view, &GridView::rowDoubleClicked);
    GridTreeView* tree = view.treeView();
    tree->setCurrentIndex(view.model()->index(2, 0));
    // Key_Return is the main key and Key_Enter the one on the number pad; each must signal exactly
    // once.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        press(tree, key);
    ASSERT_EQ(dbl.size(), 2);
    for (const auto& args : dbl)
        EXPECT_EQ(args[0].value<GridRowRef>().sourceRow, view.focusedRow().sourceRow);
    press(tree, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(dbl.size(), 2) << "a modified Enter is not a double-click";

    view.setFindText(QStringLiteral("B1"));
    // Hiding the box keeps its text, so the call below has to show it again as well as move the
    // focus.
    view.setFindBoxVisible(false);
    view.focusFindBox();
    EXPECT_TRUE(view.isFindBoxVisible());
    // focusWidget() names the child that holds the focus within the view even when its window is
    // not active, so no visible window is needed.
    auto* edit = qobject_cast<QLineEdit*>(view.focusWidget());
    ASSERT_NE(edit, nullptr);
    // The old text comes back fully selected, so typing replaces it.
    EXPECT_EQ(edit->selectedText(), QStringLiteral("B1"));
}
