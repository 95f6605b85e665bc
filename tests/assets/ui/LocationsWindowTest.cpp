// The locations window in the signed-in main window against the real server (offscreen): the
// locations and pick list, opening a location, the asset menu, deleting and moving through the
// dialogs, and the search.

#include "assets/ui/LocationsWindow.h"
#include "assets/ui/AssetDeleteDialog.h"
#include "assets/ui/AssetMoveDialog.h"
#include "frame/ScreenStyles.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridView.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/Settings.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/UiActions.h"

#include <QColor>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using qd::assets::AssetDeleteDialog;
using qd::assets::AssetMoveDialog;
using qd::assets::LocationsWindow;
using qd::test::UiActions;

namespace {

int rowOf(const platform::GridView& grid, const char* field, const QVariant& value) {
    const platform::GridModel* m = grid.model();
    for (int r = 0; r < m->rows().size(); ++r)
        if (m->value(r, QLatin1String(field)).toString() == value.toString())
            return r;
    return -1;
}

// Runs `fn` on the modal dialog of type T once it is up.
template <typename T> void whenShown(std::function<void(T&)> fn) {
    QTimer::singleShot(0, [fn] {
        auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        fn(*d);
    });
}

class LocationsWindowTest : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(1000); }
    static void TearDownTestSuite() { stopServer(); }

    LocationsWindow* open() {
        EXPECT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Location Plant Lists")));
        return dynamic_cast<LocationsWindow*>(main->View(frame::ViewKind::Locations));
    }

    // Opens the location with this id in the assets tab; false when it is not listed.
    static bool openLocation(LocationsWindow& form, int locationId) {
        const int row = rowOf(*form.locationGrid(), "LocationInternalId", locationId);
        return row >= 0 && UiActions::doubleClickRow(*form.locationGrid(), row);
    }

    static QAction* assetAction(LocationsWindow& form, const QString& text) {
        for (QAction* a : form.assetMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

// The three views draw their rows in the content style; with grid shading on the first data
// row takes the even band and the second the odd one, with it off neither has a colour.
TEST_F(LocationsWindowTest, GridShadingBandsTheRowsOfAllThreeViews) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    for (const bool shading : {true, false}) {
        SCOPED_TRACE(shading ? "shading on" : "shading off");
        main->AppSettings().setGridStyle(shading);
        main->DiscardLocationsView(); // the rows' style is set as the window is built
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LocationsWindow* form = open();
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(openLocation(*form, 799003));
        form->pages()->setCurrentIndex(0);
        ASSERT_TRUE(UiActions::clickButton(form, "Search")); // empty boxes: everything
        const QColor even = shading ? frame::ScreenStyles::EvenStyle().background : QColor();
        const QColor odd = shading ? frame::ScreenStyles::OddStyle().background : QColor();
        for (platform::GridView* grid :
             {form->searchGrid(), form->locationGrid(), form->assetGrid()}) {
            SCOPED_TRACE(grid->objectName().toStdString());
            const platform::GridModel* m = grid->model();
            ASSERT_GE(m->rowCount(), 2);
            EXPECT_EQ(m->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), even);
            EXPECT_EQ(m->index(1, 0).data(Qt::BackgroundRole).value<QColor>(), odd);
            EXPECT_EQ(m->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), even);
        }
    }
}

// "Save List to File" goes through the main window's list export: a spreadsheet-style format
// from the grid's rows, and the printed form drawn page by page into a PDF.
TEST_F(LocationsWindowTest, SavesTheAssetGridAsTextAndInPrintedForm) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    platform::Dialogs::reset();
    LocationsWindow* form = open();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(openLocation(*form, 799003));
    const platform::GridModel* m = form->assetGrid()->model();
    const int rows = int(m->rows().size());
    ASSERT_GT(rows, 100);
    const QString firstItem = m->value(0, "VELItemNumber").toString();

    const QString csv = temp.folders.tempFolder() + "/assets.csv";
    platform::Dialogs::queueFileName(csv);
    assetAction(*form, "&Save List to File")->trigger();
    QFile text(csv);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray written = text.readAll();
    EXPECT_EQ(written.count('\n'), rows + 1);
    EXPECT_TRUE(written.contains(("'" + firstItem + "'").toUtf8()));

    const QString pdf = temp.folders.tempFolder() + "/assets.pdf";
    platform::Dialogs::queueFileName(pdf);
    assetAction(*form, "&Save List to File")->trigger();
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    const auto doc = platform::pdf::PdfDocument::fromBytes(printed.readAll());
    EXPECT_GT(doc.pageCount(), 2); // hundreds of rows do not fit on one or two pages
    EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());
}

// The pick list the move dialog offers belongs to the main window's session: built with the
// window, emptied when the window is discarded (so a stale list never offers old targets).
TEST_F(LocationsWindowTest, PickListLivesAndDiesWithTheWindow) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    const std::pair<const char*, std::function<void()>> discards[] = {
        {"annotation changed", [this] { main->DiscardAlertsAndLocations(); }},
        {"policy switch while hidden",
         [this] {
             main->HideCurrentView();
             main->ResetViewsAfterPolicyChange();
         }},
    };
    for (const auto& [name, discard] : discards) {
        SCOPED_TRACE(name);
        LocationsWindow* form = open();
        ASSERT_NE(form, nullptr);
        const auto& picks = userSession().LocationPickList();
        ASSERT_EQ(picks.size(), form->locationGrid()->model()->rows().size());
        ASSERT_FALSE(picks.isEmpty());
        EXPECT_EQ(picks[0].locationId,
                  form->locationGrid()->model()->value(0, "LocationInternalId").toLongLong());
        discard();
        EXPECT_EQ(main->View(frame::ViewKind::Locations), nullptr);
        EXPECT_TRUE(userSession().LocationPickList().isEmpty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A window built again before the discarded one is deleted keeps its own list.
    open();
    main->DiscardLocationsView();
    LocationsWindow* again = open();
    ASSERT_NE(again, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(userSession().LocationPickList().size(),
              again->locationGrid()->model()->rows().size());
}

TEST_F(LocationsWindowTest, BrowsesDeletesMovesAndSearches) {
    signIn(QStringLiteral("customer50"));
    platform::Dialogs::setTestMode(true);
    LocationsWindow* form = open();
    ASSERT_NE(form, nullptr);
    QTabWidget* pages = form->pages();
    EXPECT_EQ(pages->tabText(0), "Search");
    EXPECT_EQ(pages->tabText(1), "Locations");
    EXPECT_EQ(pages->currentIndex(), 1);
    ASSERT_EQ(userSession().LocationPickList().size(),
              form->locationGrid()->model()->rows().size());

    // Double-clicking a location row opens its asset list.
    const int store = rowOf(*form->locationGrid(), "LocationInternalId", 799003);
    ASSERT_GE(store, 0);
    ASSERT_TRUE(UiActions::doubleClickRow(*form->locationGrid(), store));
    EXPECT_EQ(pages->currentIndex(), 2);
    EXPECT_EQ(pages->tabText(2), "Assets - Central Plant Store");
    EXPECT_EQ(form->assetGrid()->model()->rows().size(), 300);
    EXPECT_EQ(form->ContextLocationId, "799003");

    // Level 50 with one row: delete and move enabled, scheme issue hidden.
    QMenu* menu = form->assetMenu();
    auto action = [&](const QString& text) {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    ASSERT_NE(action("Delete Asset(s)..."), nullptr);
    EXPECT_TRUE(action("Delete Asset(s)...")->isEnabled());
    EXPECT_TRUE(action("Move Asset(s)...")->isEnabled());
    EXPECT_FALSE(action("Issue Report/Scheme...")->isVisible());
    const int focused = form->assetGrid()->focusedRow().sourceRow;
    const QString deletedId =
        form->assetGrid()->model()->value(focused, "AssetInternalId").toString();
    EXPECT_EQ(userSession().SelectedAssetId(), deletedId.toInt());

    // Delete the focused asset: blanks do not enable "Delete", a reason and the tick do.
    whenShown<AssetDeleteDialog>([&](AssetDeleteDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Delete Asset Form");
        EXPECT_TRUE(d.itemText().startsWith("Item : N"));
        d.confirmBox()->setChecked(true);
        d.reasonBox()->setPlainText("   ");
        EXPECT_FALSE(d.deleteButton()->isEnabled());
        d.reasonBox()->setPlainText("Sold");
        EXPECT_TRUE(UiActions::clickButton(&d, "Delete"));
    });
    action("Delete Asset(s)...")->trigger();
    EXPECT_EQ(form->assetGrid()->model()->rows().size(), 299);
    EXPECT_LT(rowOf(*form->assetGrid(), "AssetInternalId", deletedId), 0);

    // Move the focused asset to the empty compound; the label shows the entry on three lines.
    const QString movedId =
        form->assetGrid()
            ->model()
            ->value(form->assetGrid()->focusedRow().sourceRow, "AssetInternalId")
            .toString();
    whenShown<AssetMoveDialog>([&](AssetMoveDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Move location of Item");
        EXPECT_EQ(d.labelTexts().value(3), "Location : 799003");
        QComboBox* targets = d.targetList();
        EXPECT_EQ(targets->currentIndex(), -1);
        targets->setCurrentIndex(targets->findData(799003));
        EXPECT_EQ(d.targetText().count('\n'), 2);
        // The same location: refused without a call, the dialog stays.
        EXPECT_TRUE(UiActions::clickButton(&d, "Move Item"));
        EXPECT_EQ(platform::Dialogs::messageTexts().value(0),
                  "Cannot move item to same location as current.");
        EXPECT_TRUE(d.isVisible());
        targets->setCurrentIndex(targets->findData(799001));
        EXPECT_TRUE(UiActions::clickButton(&d, "Move Item"));
    });
    action("Move Asset(s)...")->trigger();
    EXPECT_EQ(form->assetGrid()->model()->rows().size(), 298);

    // Search by description: the moved asset is found at its new place.
    pages->setCurrentIndex(0);
    form->searchBoxes()[1]->setText("awaiting");
    ASSERT_TRUE(UiActions::clickButton(form, "Search"));
    const int found = rowOf(*form->searchGrid(), "AssetInternalId", movedId);
    ASSERT_GE(found, 0);
    EXPECT_EQ(form->searchGrid()->model()->value(found, "LocationInternalId").toInt(), 799001);
    EXPECT_LT(rowOf(*form->searchGrid(), "AssetInternalId", deletedId), 0);

    // The asset list saved to a file under the name the user chose.
    const QString file = temp.folders.tempFolder() + "/assets.csv";
    platform::Dialogs::queueFileName(file);
    form->pages()->setCurrentIndex(2);
    action("&Save List to File")->trigger();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll().count('\n'), 298 + 1);

    // The same list e-mailed through the main window's list e-mail, named after the grid's
    // level; here the local mail program gets it as an attachment.
    main->AppSettings().setLocalMapiSend(true);
    main->AppSettings().setEmailType(1);
    QList<platform::Desktop::Mail> mails;
    platform::Desktop::setMailHandler([&](const platform::Desktop::Mail& m) {
        mails << m;
        return 0;
    });
    ASSERT_TRUE(action("E-&mail list to...")->isEnabled());
    action("E-&mail list to...")->trigger();
    platform::Desktop::setMailHandler({});
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject, "q-docket - Assets");
    ASSERT_EQ(mails[0].attachments.size(), 1);
    EXPECT_TRUE(mails[0].attachments[0].endsWith("/Assets.csv"))
        << mails[0].attachments[0].toStdString();
    QFile mailed(mails[0].attachments[0]);
    ASSERT_TRUE(mailed.open(QIODevice::ReadOnly));
    EXPECT_EQ(mailed.readAll().count('\n'), 298 + 1);

    // A reload under new conditions starts again from the locations.
    form->ReloadData();
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(pages->tabText(2), "Assets");
    EXPECT_TRUE(form->assetGrid()->model()->rows().isEmpty());
    EXPECT_EQ(userSession().LocationPickList().size(),
              form->locationGrid()->model()->rows().size());
}

} // namespace
