// The locations window's scheme issue and document attach against the real server (offscreen):
// the scheme dialog's checks and refusals, the issued schemes in the item history with their
// PDFs, and documents attached to several assets, as links, and only within the row scope.

#include "assets/DocumentAttach.h"
#include "assets/ui/LocationsWindow.h"
#include "assets/ui/SchemeIssueDialog.h"
#include "frame/DocumentDetailsDialog.h"
#include "frame/ScreenStyles.h"
#include "lists/ui/ItemHistoryWindow.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "session/ServerConnection.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/StoreFile.h"
#include "tests/support/UiActions.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qd;
using qd::assets::DocumentAttach;
using qd::assets::LocationsWindow;
using qd::assets::SchemeIssueDialog;
using qd::test::SuiteServer;
using qd::test::UiActions;

namespace {

// Smallest content the tests send as a PDF. It holds no zero byte, so the constructor takes the
// whole literal, and it is later compared byte for byte with what the server returns.
const QByteArray kPdf("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< >>\n%%EOF\n");

// Compares as text, so an id held as a number in the grid matches one passed as a string. Returns
// the source row of the first match, or -1; source rows need not be the positions seen on screen.
int rowOf(const platform::GridView& grid, const char* field, const QVariant& value) {
    const platform::GridModel* m = grid.model();
    for (int r = 0; r < m->rows().size(); ++r)
        if (m->value(r, QLatin1String(field)).toString() == value.toString())
            return r;
    return -1;
}

QColor baseOf(const QWidget* w) {
    return w->palette().color(QPalette::Base);
}

// Fixture that drives the window as a user would and then checks the result behind it: actions go
// through the signed-in main window, while store reads the server's data directory with SQL. The
// server is started once for the suite; the temporary files belong to one test.
class SchemeAndAttach : public qd::test::SignedInWindow {
protected:
    static void SetUpTestSuite() { startServer(300); }
    static void TearDownTestSuite() { stopServer(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        frame::DocumentDetailsDialog::setTestRunner({});
    }
    // The runner is static and the tests' lambdas capture their locals by reference, so it must
    // not outlive the test body. It is cleared before the base class tears the window down.
    void TearDown() override {
        frame::DocumentDetailsDialog::setTestRunner({});
        SignedInWindow::TearDown();
    }

    void start(const QString& account) {
        signIn(account);
        // An ASSERT leaves only the function it stands in, so a failed sign-in has to be noticed
        // here before the rest of the setup goes on.
        ASSERT_FALSE(HasFatalFailure());
        platform::Dialogs::setTestMode(true);
        store = std::make_unique<qd::test::StoreFile>(SuiteServer::get()->dataDir());
    }

    // Opens the locations window on `location`'s asset list.
    LocationsWindow* openLocation(const QString& location) {
        EXPECT_TRUE(UiActions::triggerCommand(*main, QStringLiteral("Location Plant Lists")));
        // The cast gives null when the command did not bring up the window; callers check for that
        // before they use the result.
        auto* form = dynamic_cast<LocationsWindow*>(main->View(frame::ViewKind::Locations));
        if (!form)
            return nullptr;
        const int row = rowOf(*form->locationGrid(), "LocationInternalId", location);
        EXPECT_GE(row, 0) << location.toStdString();
        EXPECT_TRUE(UiActions::doubleClickRow(*form->locationGrid(), row));
        return form;
    }

    // The text must match the menu entry exactly, including the dots and any ampersand. Null when
    // there is no such entry.
    static QAction* action(LocationsWindow& form, const QString& text) {
        for (QAction* a : form.assetMenu()->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }

    // Ctrl+click on a row of the asset list, as a person adds it to the selection.
    static void addToSelection(platform::GridView& grid, int sourceRow) {
        // The source row is mapped to the view's index first, because sorting or grouping can put
        // it at another position. Scrolling comes before visualRect, as the click must land inside
        // the viewport to hit the row.
        const QModelIndex index = grid.model()->indexOfSourceRow(sourceRow);
        platform::GridTreeView* tree = grid.treeView();
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree->visualRect(index).center());
    }

    // Returns the full path. The file is closed on return, so its bytes are on disk before a
    // dialog or the server call needs them.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Must be called before the action is triggered: the modal dialog blocks trigger(), and the
    // zero timer then fires inside the dialog's own event loop. fn has to close the dialog, or
    // trigger() does not return.
    template <typename T> static void whenShown(std::function<void(T&)> fn) {
        QTimer::singleShot(0, [fn] {
            auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            fn(*d);
        });
    }

    QTemporaryDir dir;
    std::unique_ptr<qd::test::StoreFile> store;
};

TEST_F(SchemeAndAttach, SchemeDialogChecksRefusesAndIssuesIntoTheItemHistory) {
    start("customer35");
    // An asset of the first policy that has reports, and its location.
    const QString asset =
        store->value("SELECT MIN(AssetId) FROM Global WHERE PolNo = 'P1001'").toString();
    const QString location =
        store
            ->value("SELECT LocationInternalId FROM FernAssets WHERE AssetInternalId = ?1", {asset})
            .toString();
    LocationsWindow* form = openLocation(location);
    ASSERT_NE(form, nullptr);
    platform::GridView& grid = *form->assetGrid();
    const int row = rowOf(grid, "AssetInternalId", asset);
    ASSERT_GE(row, 0);
    // The menu action works on the focused asset, so the row is focused before the action's state
    // is looked at.
    ASSERT_TRUE(grid.focusSourceRow(row));
    auto cell = [&](const char* field) { return grid.model()->value(row, field).toString(); };
    QAction* issue = action(*form, "Issue Report/Scheme...");
    ASSERT_NE(issue, nullptr);
    ASSERT_TRUE(issue->isVisible() && issue->isEnabled());

    const QString pdf = writeFile("V-101 scheme.pdf", kPdf);
    const QString notPdf = writeFile("notes.pdf", "just text, renamed");
    const QColor required = frame::ScreenStyles::RequiredStyle().background;
    whenShown<SchemeIssueDialog>([&](SchemeIssueDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Issue Scheme");
        EXPECT_EQ(d.identityLabel()->text(), cell("VELItemNumber") + "/" + cell("ItemUserField1"));
        EXPECT_EQ(d.majorBox()->text(), cell("StatutoryThoroughFrequency"));
        EXPECT_EQ(d.interimBox()->text(), cell("StatutoryInterimFrequency"));
        // Letters never reach a frequency box.
        d.majorBox()->setText("");
        // Typed as key presses because setText would bypass a validator. The "x" is dropped and
        // the digits around it stay, giving "26".
        QTest::keyClicks(d.majorBox(), "2x6");
        EXPECT_EQ(d.majorBox()->text(), "26");

        // An empty interim box is refused here: coloured, nothing sent, the dialog open.
        d.interimBox()->clear();
        // The queued name answers the file dialog that "Browse" opens, so it has to be in the
        // queue before the click.
        platform::Dialogs::queueFileName(pdf);
        EXPECT_TRUE(UiActions::clickButton(&d, "Browse"));
        EXPECT_EQ(d.pdfBox()->text(), pdf);
        EXPECT_EQ(platform::Dialogs::records().last().filter, "PDF files (*.pdf)");
        d.reasonBox()->setPlainText("Vessel re-rated\nafter repair");
        EXPECT_TRUE(UiActions::clickButton(&d, "Issue"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(baseOf(d.interimBox()), required);
        EXPECT_NE(baseOf(d.pdfBox()), required);
        EXPECT_NE(baseOf(d.reasonBox()), required);
        // A refusal by the dialog's own check shows only as colour. The file dialog from "Browse"
        // is in records() but does not count as a message text.
        EXPECT_TRUE(platform::Dialogs::messageTexts().isEmpty());

        // A file that is not a PDF: the server's refusal, the dialog stays open.
        d.interimBox()->setText("12");
        // The name ends in .pdf but the content is plain text, so this gets past the dialog's
        // check of the boxes and is refused for what the file holds. The interim box, now filled,
        // must lose its colour on the same click.
        d.pdfBox()->setText(notPdf);
        EXPECT_TRUE(UiActions::clickButton(&d, "Issue"));
        EXPECT_NE(baseOf(d.interimBox()), required);
        ASSERT_FALSE(platform::Dialogs::records().isEmpty());
        EXPECT_EQ(platform::Dialogs::records().last().caption, "Creating Report");
        EXPECT_TRUE(platform::Dialogs::records().last().text.contains("not a PDF"));
        EXPECT_TRUE(d.isVisible());

        // A file gone since it was chosen: the error display, the cursor back.
        d.pdfBox()->setText(dir.filePath("gone.pdf"));
        EXPECT_TRUE(UiActions::clickButton(&d, "Issue"));
        EXPECT_TRUE(platform::Dialogs::records().last().text.contains(dir.filePath("gone.pdf")));
        // Override cursors form a stack for the whole application; null here shows that the
        // failing path took back each one it had set.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(d.isVisible());

        d.pdfBox()->setText(pdf);
        EXPECT_TRUE(UiActions::clickButton(&d, "Issue"));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    issue->trigger();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A second issue, with an attachment.
    const QString zip = writeFile("drawings.zip", QByteArray("PK\x03\x04 drawings", 14));
    // The frequency boxes are left as the dialog fills them; only the files and the reason are
    // given.
    whenShown<SchemeIssueDialog>([&](SchemeIssueDialog& d) {
        d.pdfBox()->setText(pdf);
        d.attachmentBox()->setText(zip);
        d.reasonBox()->setPlainText("Drawings added");
        EXPECT_TRUE(UiActions::clickButton(&d, "Issue"));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    });
    issue->trigger();

    // Both schemes are in the asset's item history and open as the PDF sent; the attachment is
    // among its documents.
    const QStringList schemes = store->column(
        "SELECT ReportId FROM Global WHERE AssetId = ?1 AND FormName = 'PRESS-WENK'", {asset});
    // Two accepted issues give exactly two rows, so the three refused attempts before them stored
    // nothing.
    ASSERT_EQ(schemes.size(), 2);
    // The history window is given only the main window and takes its asset from the session, so
    // both ids are set before it is built.
    userSession().SetSelectedReportId(-1);
    userSession().SetSelectedAssetId(asset.toInt());
    lists::ItemHistoryWindow history(*main);
    QStringList listed;
    for (int r = 0; r < history.grid()->model()->sourceRowCount(); ++r)
        listed << history.grid()->model()->value(r, "g_ReportId").toString();
    for (const QString& id : schemes) {
        EXPECT_TRUE(listed.contains(id)) << id.toStdString();
        // Fetches the stored scheme by its report id over the session's own connection; the bytes
        // must be those of the file chosen, unchanged.
        const protocol::Response r = data->NonTransactConnect().callMethod(
            "AstaDataModule.FetchReportPDFV4",
            {protocol::Param::integer("ReportId", id.toLongLong()),
             protocol::Param::integer("VELRepId", 0),
             protocol::Param::integer("UserId", userSession().UserId())});
        EXPECT_EQ(r.outputValue("PDFData").toByteArray(), kPdf);
    }
    QStringList documents;
    for (int i = 0; i < history.DocumentList()->count(); ++i)
        documents << history.DocumentList()->item(i)->text();
    EXPECT_TRUE(documents.contains("drawings.zip")) << documents.join(", ").toStdString();
}

TEST_F(SchemeAndAttach, AttachStoresOneRowPerSelectedAssetOrALink) {
    start("customer50");
    LocationsWindow* form = openLocation("799003"); // the plant store, all of policy P1001
    ASSERT_NE(form, nullptr);
    const QString policy =
        store->value("SELECT PolicyNo FROM FernLocations WHERE LocationInternalId = 799003")
            .toString();
    platform::GridView& grid = *form->assetGrid();
    ASSERT_GE(grid.model()->rows().size(), 10);
    // Focus selects row 7, and the Ctrl+clicks add 2 and 9. The selection keeps the order of
    // picking, 7, 2, 9, not the order of the rows, and the stored documents are expected in that
    // same order.
    ASSERT_TRUE(grid.focusSourceRow(7));
    addToSelection(grid, 2);
    addToSelection(grid, 9);
    ASSERT_EQ(grid.selectedSourceRows(), (QList<int>{7, 2, 9}));
    QAction* attach = action(*form, "Attach Document...");
    ASSERT_NE(attach, nullptr);
    ASSERT_TRUE(attach->isVisible() && attach->isEnabled());

    // The length is given because the content holds a zero byte: 15 characters, 3 control bytes
    // and 4 more characters make 22. Without it the array would end after the first 15.
    const QByteArray content("manual content \x00\x01\x02 end", 22);
    const QString file = writeFile("pump manual.txt", content);
    int shown = 0;
    // The runner acts on the dialog in place of a user and returns whether it was accepted. It is
    // called once for the three assets: "1 of 1" counts files, and one description serves all the
    // rows.
    frame::DocumentDetailsDialog::setTestRunner([&](frame::DocumentDetailsDialog& d) {
        ++shown;
        EXPECT_EQ(d.GroupCaption(), "File Details [1 of 1]");
        EXPECT_EQ(d.FileName(), file);
        EXPECT_TRUE(d.StoreInDatabase());
        // accept() without a description only warns and leaves the result unset, so the same
        // dialog can be accepted once the description is there.
        d.accept(); // no description: warned, still open
        EXPECT_NE(d.result(), QDialog::Accepted);
        const auto last = platform::Dialogs::records().last();
        EXPECT_EQ(last.text, "You must supply a description.");
        EXPECT_EQ(last.caption, "No Description");
        EXPECT_EQ(last.icon, platform::Dialogs::Icon::Warning);
        d.SetDescription("Pump manual");
        d.accept();
        return d.result() == QDialog::Accepted;
    });
    platform::Dialogs::queueFileName(file);
    attach->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(platform::Dialogs::records().first().acceptLabel, "Attach File");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Three rows in selection order, each the asset's own ids and the same content.
    QStringList expected;
    // Each expected row reads asset id, item number, policy, link flag, name, content. With the
    // content stored, the flag is 0 and UNC holds only the file name, not its path.
    for (int r : {7, 2, 9})
        expected << grid.model()->value(r, "AssetInternalId").toString() + "|" +
                        grid.model()->value(r, "VELItemNumber").toString() + "|" + policy +
                        "|0|pump manual.txt|" + QString::fromLatin1(content.toHex());
    // The content is compared as hex so that the zero byte survives; lower() is needed because
    // SQLite writes capitals and toHex() small letters. EntryNo gives the order in which the rows
    // were stored.
    EXPECT_EQ(store->column("SELECT AssetId || '|' || ItemId || '|' || PolicyNo || '|' || "
                            "LinkNotBlob || '|' || UNC || '|' || lower(hex(BinaryDoc)) FROM "
                            "Documents WHERE Description = 'Pump manual' ORDER BY EntryNo"),
              expected);

    // Cancelled file dialog: nothing asked, nothing stored.
    platform::Dialogs::queueFileName("");
    attach->trigger();
    EXPECT_EQ(shown, 1);

    // A link: the path kept, no content; the item history opens it from that path.
    ASSERT_TRUE(grid.focusSourceRow(4));
    frame::DocumentDetailsDialog::setTestRunner([&](frame::DocumentDetailsDialog& d) {
        d.SetDescription("Manual on the share");
        // Storing the content is the dialog's default, as the first run checked, so a link has to
        // be chosen.
        d.SetStoreInDatabase(false);
        d.accept();
        return d.result() == QDialog::Accepted;
    });
    platform::Dialogs::queueFileName(file);
    attach->trigger();
    const QString linkAsset = grid.model()->value(4, "AssetInternalId").toString();
    // For a link, UNC holds the full path and BinaryDoc is NULL, unlike the rows above. The query
    // finds no entry if any of these differs.
    const QString entry =
        store
            ->value("SELECT EntryNo FROM Documents WHERE Description = 'Manual on the share' "
                    "AND AssetId = ?1 AND LinkNotBlob = 1 AND UNC = ?2 AND BinaryDoc IS NULL",
                    {linkAsset, file})
            .toString();
    ASSERT_FALSE(entry.isEmpty());
    userSession().SetSelectedReportId(-1);
    userSession().SetSelectedAssetId(linkAsset.toInt());
    lists::ItemHistoryWindow history(*main);
    platform::Desktop::clearOpenedUrls();
    EXPECT_EQ(history.OpenDocument(entry.toInt()), file);
}

TEST_F(SchemeAndAttach, RowScopeStoresOnlyTheSessionsOwnPoliciesAndKeepsEarlierRows) {
    start("customer50"); // P1001 and P1002
    const QString path = writeFile("scope.txt", "scoped");
    // The first asset of the policies `where` names, with its own policy number.
    auto assetOf = [&](const QString& item, const QString& where) {
        const QStringList a = store
                                  ->value("SELECT a.AssetInternalId || ' ' || l.PolicyNo FROM "
                                          "FernAssets a JOIN FernLocations l ON "
                                          "l.LocationInternalId = a.LocationInternalId WHERE " +
                                          where + " ORDER BY a.AssetInternalId")
                                  .toString()
                                  .split(' ');
        return DocumentAttach::Asset{a.value(0).toLongLong(), item, a.value(1)};
    };
    // The foreign asset stands between two of the session's own, so the result shows what happens
    // both before and after a refusal.
    const QList<DocumentAttach::Asset> assets{assetOf("A1", "l.PolicyNo = 'P1001'"),
                                              assetOf("A2", "l.PolicyNo NOT IN ('P1001', 'P1002')"),
                                              assetOf("A3", "l.PolicyNo = 'P1002'")};
    for (const DocumentAttach::Asset& a : assets)
        ASSERT_GT(a.assetId, 0) << a.itemNumber.toStdString();
    const DocumentAttach::Result r =
        DocumentAttach::attach(data->NonTransactConnect(), assets, path, "Scope check", true);
    // The call stops at the first refusal: A1 was stored and stays, A2 is refused, and A3 is not
    // stored although its policy is the session's own. The caller gets the count and the error
    // together.
    EXPECT_EQ(r.stored, 1);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(store->column("SELECT ItemId FROM Documents WHERE Description = 'Scope check'"),
              QStringList{"A1"});

    // A3 alone goes through, which shows that it was missing above because of the refusal before
    // it and not because of its own policy.
    const DocumentAttach::Result own =
        DocumentAttach::attach(data->NonTransactConnect(), {assets[2]}, path, "Scope check", true);
    EXPECT_EQ(own.stored, 1);
    EXPECT_TRUE(own.error.isEmpty()) << own.error.toStdString();

    // Another customer's asset under one of the session's own policy numbers: it would show in
    // that asset's item history, so it is refused as well.
    DocumentAttach::Asset planted = assets[1];
    // Only the policy number changes; the asset id is still the foreign one. A check of the policy
    // number alone would let this through, so the asset itself must be within the session's scope
    // too.
    planted.policyNo = assets[0].policyNo;
    const DocumentAttach::Result refused =
        DocumentAttach::attach(data->NonTransactConnect(), {planted}, path, "Planted", true);
    EXPECT_EQ(refused.stored, 0);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(
        store->column("SELECT ItemId FROM Documents WHERE Description = 'Planted'").isEmpty());
}

} // namespace
