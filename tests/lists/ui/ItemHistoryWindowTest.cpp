// The item history against the real application server: the header and list from a report or
// an asset, and the asset's documents — attached by dropping files, opened back byte for byte,
// deleted — checked in the server's store itself.

#include "lists/ui/ItemHistoryWindow.h"
#include "frame/DocumentDetailsDialog.h"
#include "lists/ui/AlertsWindow.h"
#include "platform/grid/GridView.h"
#include "tests/lists/ui/ServerWindowFixture.h"
#include "tests/support/UiActions.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace qd;
using lists::ItemHistoryWindow;
using qd::test::SuiteServer;

namespace {

// Opens item-history windows on a signed-in main window and checks what they show and do against
// direct SQL on the server's database. SetUp picks one asset of policy P1001 with at least two
// live reports. A test then writes a report or asset selection into the user session and only
// afterwards builds the window, which gets that selection through the main window. Document
// dialogs are answered by a test runner, and message boxes by answers queued before the call that
// raises them.
class HistoryWindow : public qd::test::ServerWindowFixture {
protected:
    static void SetUpTestSuite() { startSuiteServer(300); }
    static void TearDownTestSuite() { SuiteServer::stop(); }

    void SetUp() override {
        ServerWindowFixture::SetUp();
        // A fatal assertion or a skip in the base SetUp returns from that method alone. Without
        // this check the queries below would run on a fixture that is only partly built.
        if (HasFatalFailure() || IsSkipped())
            return;
        // An asset of the first policy with several live reports.
        asset = store
                    ->value("SELECT AssetId FROM Global WHERE PolNo = 'P1001' AND "
                            "coalesce(ArchiveFlag, 0) <> 1 GROUP BY AssetId HAVING count(*) >= 2 "
                            "ORDER BY AssetId LIMIT 1")
                    .toInt();
        // A lookup without a usable number converts to 0, so the test stops here instead of
        // working on asset 0.
        ASSERT_GT(asset, 0);
        // The order matters to the tests: first() is the lowest report number and last() the
        // highest, which the header test treats as the newest. A NULL ArchiveFlag counts as live
        // through coalesce.
        reports = store->column(
            "SELECT ReportId FROM Global WHERE AssetId = ?1 AND coalesce(ArchiveFlag, 0) <> 1 "
            "ORDER BY ReportId",
            {asset});
        frame::DocumentDetailsDialog::setTestRunner({});
    }

    void TearDown() override {
        // The runner is shared by all dialogs and may hold references to a test's local variables,
        // so it must not outlive the test that set it.
        frame::DocumentDetailsDialog::setTestRunner({});
        ServerWindowFixture::TearDown();
    }

    // The asset selection is cleared so that only the report can decide what the window shows.
    // Both values must be set before the window is constructed.
    std::unique_ptr<ItemHistoryWindow> openFromReport(int reportId) {
        main->UserSession().SetSelectedAssetId(-1);
        main->UserSession().SetSelectedReportId(reportId);
        return std::make_unique<ItemHistoryWindow>(*main);
    }

    int documentCount() {
        return store->value("SELECT count(*) FROM Documents WHERE AssetId = ?1", {asset}).toInt();
    }

    // The file is closed, and so fully written, when f goes out of scope at the return. EXPECT is
    // used because a fatal ASSERT cannot stand in a function that returns a value.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // The marker text keeps a file that fails to open apart from one that is merely empty.
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    int asset = 0;
    QStringList reports;
};

TEST_F(HistoryWindow, HeaderAndListFromAReportOrAnAsset) {
    signIn("staff950all");
    // Exactly 70 characters is the longest description shown whole. The newest report gets 73, the
    // same 70 plus "~~e", so its header must end in "..." in place of those three.
    const QString seventy(70, QLatin1Char('d'));
    ASSERT_TRUE(store->exec("UPDATE Global SET ItemDescription = ?1 WHERE ReportId = ?2",
                            {seventy, reports.first().toInt()}));
    ASSERT_TRUE(store->exec("UPDATE Global SET ItemDescription = ?1 WHERE ReportId = ?2",
                            {seventy + "~~e", reports.last().toInt()}));

    // From a row: that row's item; the grid holds every live report of the asset.
    auto w = openFromReport(reports.first().toInt());
    EXPECT_EQ(w->DescriptionText(), seventy);
    EXPECT_EQ(w->HistoryAssetId(), asset);
    EXPECT_EQ(w->HistoryPolicy(), "P1001");
    EXPECT_EQ(w->ItemIdText(),
              store->value("SELECT ItemId FROM Global WHERE ReportId = ?1", {reports.first()}));
    QStringList listed;
    for (int r = 0; r < w->grid()->model()->sourceRowCount(); ++r)
        listed << w->grid()->model()->value(r, "g_ReportId").toString();
    // Both lists are sorted as text because the grid has its own order and the query sorts by
    // number: 9 comes before 10 there, but "10" before "9" here.
    listed.sort();
    QStringList expected = reports;
    expected.sort();
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(w->DocumentList()->count(), documentCount());

    // From the asset: its newest item, the description cut at 70 characters.
    main->UserSession().SetSelectedReportId(-1);
    // The report selection was cleared first, so the window has to find its item through the
    // asset.
    main->UserSession().SetSelectedAssetId(asset);
    w = std::make_unique<ItemHistoryWindow>(*main);
    EXPECT_EQ(w->DescriptionText(), seventy + "...");
    EXPECT_EQ(w->grid()->model()->sourceRowCount(), reports.size());

    // An asset without reports: the labels stay "--", its documents still show, and nothing
    // can be attached to it (there is no item to attach to).
    ASSERT_TRUE(store->exec("INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, "
                            "UNC, BinaryDoc, AssetId) VALUES ('Z1', 'P1001', 'lone.pdf', 0, "
                            "'lone.pdf', x'25504446', 777777)"));
    main->UserSession().SetSelectedAssetId(777777);
    w = std::make_unique<ItemHistoryWindow>(*main);
    EXPECT_EQ(w->ItemIdText(), "--");
    EXPECT_EQ(w->UserRefText(), "--");
    EXPECT_EQ(w->grid()->model()->sourceRowCount(), 0);
    ASSERT_EQ(w->DocumentList()->count(), 1);
    EXPECT_EQ(w->DocumentList()->item(0)->text(), "lone.pdf");
    // The refusal has to show twice: nothing is counted as attached, and a message is recorded for
    // the user.
    EXPECT_EQ(w->AttachFiles({writeFile("x.txt", "x")}), 0);
    EXPECT_EQ(platform::Dialogs::records().last().caption, "Attach Document");
    w.reset();

    // The ribbon command opens a fresh history from the row just clicked in the alerts, which
    // keep the focus while the ribbon is clicked.
    main->show();
    // Asset 777777 is still selected from the step above. Clearing both selections means the
    // history opened below can only get its asset from the clicked row.
    main->UserSession().SetSelectedAssetId(-1);
    main->UserSession().SetSelectedReportId(-1);
    ASSERT_TRUE(qd::test::UiActions::triggerCommand(*main, QStringLiteral("Alert")));
    auto* alerts = qobject_cast<lists::AlertsWindow*>(main->CurrentView());
    ASSERT_NE(alerts, nullptr);
    platform::GridView* overdues = alerts->grid(lists::AlertQuery::Overdues);
    ASSERT_GT(overdues->model()->sourceRowCount(), 0);
    ASSERT_TRUE(overdues->focusSourceRow(0));
    // Focus and value both use source row 0, which is the same record however the grid sorts or
    // groups its display.
    const int clicked = overdues->model()->value(0, "g_ReportId").toInt();
    ASSERT_TRUE(qd::test::UiActions::triggerCommand(*main, QStringLiteral("Item History")));
    auto* shown = qobject_cast<ItemHistoryWindow*>(main->CurrentView());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->HistoryAssetId(),
              store->value("SELECT AssetId FROM Global WHERE ReportId = ?1", {clicked}).toInt());
}

TEST_F(HistoryWindow, DroppedFilesAreStoredAndOpenBackByteForByte) {
    signIn("customer35");
    auto w = openFromReport(reports.first().toInt());
    ASSERT_TRUE(w->acceptDrops());
    const int before = documentCount();
    const int listedBefore = w->DocumentList()->count();

    // This makes 4 x 256 = 1024 bytes with each byte value four times, including zero, line ends
    // and values above 127. Text conversion or a stop at the first zero would change the result.
    QByteArray everyByte;
    for (int round = 0; round < 4; ++round)
        for (int i = 0; i < 256; ++i)
            everyByte.append(char(i));
    const QStringList files = {writeFile("bytes.bin", everyByte),
                               writeFile("skipped.txt", "not stored"),
                               writeFile("notes.pdf", "%PDF-1.4 not really")};

    // The dialog of each file in turn; the second is cancelled, the third first refused for
    // its empty description.
    QStringList captions;
    // Called in place of showing the dialog, once per file. Returning true stores the file and
    // false skips it, after which the drop goes on with the next one.
    frame::DocumentDetailsDialog::setTestRunner([&](frame::DocumentDetailsDialog& d) {
        captions << d.GroupCaption();
        EXPECT_TRUE(d.StoreInDatabase());
        EXPECT_TRUE(d.Description().isEmpty());
        if (d.FileName().endsWith("skipped.txt")) {
            // The dialog as the user sees it, for a picture when one is asked for.
            if (qEnvironmentVariableIsSet("QD_HISTORY_SCREENSHOT")) {
                d.SetDescription(QStringLiteral("Site notes"));
                d.adjustSize();
                d.grab().save(qEnvironmentVariable("QD_HISTORY_SCREENSHOT"));
            }
            return false;
        }
        if (d.FileName().endsWith("notes.pdf")) {
            // The answer must be queued before accept(), which raises the message box for the
            // empty description. The dialog then stays unaccepted, and the same dialog succeeds
            // further down once a description is set.
            platform::Dialogs::queueAnswer(QMessageBox::Ok);
            d.accept();
            EXPECT_EQ(d.result(), QDialog::Rejected);
            EXPECT_EQ(platform::Dialogs::messageTexts().last(), "You must supply a description.");
            EXPECT_EQ(platform::Dialogs::records().last().caption, "No Description");
        }
        d.SetDescription(QFileInfo(d.FileName()).fileName());
        d.accept();
        return d.result() == QDialog::Accepted;
    });

    // A real drop of local files on the window.
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    // The events are built by hand in the order a real drag delivers them. They only point to the
    // mime data and do not own it, so it is deleted after both have been handled.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &drop);
    // Anything the drop has posted to the event queue runs here, before the results are checked
    // and while the mime data still exists.
    QApplication::processEvents();
    delete mime;
    // The numbering counts the cancelled file too: the third file is still "3 of 3" although only
    // two are stored.
    EXPECT_EQ(captions, (QStringList{"File Details [1 of 3]", "File Details [2 of 3]",
                                     "File Details [3 of 3]"}));
    EXPECT_EQ(documentCount(), before + 2);
    EXPECT_EQ(w->DocumentList()->count(), listedBefore + 2);
    EXPECT_EQ(store->value("SELECT count(*) FROM Documents WHERE UNC = 'skipped.txt'").toInt(), 0);
    // UNC holds the bare file name here, not the path that was dropped, so the entry can be found
    // by name.
    const QString entry =
        store->value("SELECT EntryNo FROM Documents WHERE UNC = 'bytes.bin'").toString();
    EXPECT_EQ(store->value("SELECT BinaryDoc FROM Documents WHERE EntryNo = ?1", {entry}),
              everyByte);
    EXPECT_EQ(store
                  ->value("SELECT PolicyNo || '/' || ItemId || '/' || AssetId FROM Documents "
                          "WHERE EntryNo = ?1",
                          {entry})
                  .toString(),
              "P1001/" + w->HistoryItemId() + "/" + QString::number(asset));

    // Two opens give two files of their own, each the stored bytes.
    const QString first = w->OpenDocument(entry.toInt());
    const QString second = w->OpenDocument(entry.toInt());
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(folders->documentFolder()));
    EXPECT_EQ(readAll(first), everyByte);
    EXPECT_EQ(readAll(second), everyByte);
    EXPECT_EQ(platform::Desktop::openedUrls(),
              (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)}));

    // A 20 MB file goes in one insert and comes back whole.
    QByteArray big(20 * 1024 * 1024, '\0');
    // Each of the 5120 blocks of 4096 bytes starts with its block number, cut to one byte: block
    // 300 gets 300 - 256 = 44. Missing or misplaced blocks then show up far better than in a file
    // of zeros alone.
    for (qsizetype i = 0; i < big.size(); i += 4096)
        big[i] = char(i / 4096);
    // This replaces the earlier runner and never calls accept(): its return value alone decides
    // that the file is stored.
    frame::DocumentDetailsDialog::setTestRunner([](frame::DocumentDetailsDialog& d) {
        d.SetDescription(QStringLiteral("survey.zip"));
        return true;
    });
    ASSERT_EQ(w->AttachFiles({writeFile("survey.zip", big)}), 1);
    const int bigEntry =
        store->value("SELECT EntryNo FROM Documents WHERE UNC = 'survey.zip'").toInt();
    // Hashes are compared so that a failure prints 32 bytes a side and not 20 MB.
    EXPECT_EQ(
        QCryptographicHash::hash(readAll(w->OpenDocument(bigEntry)), QCryptographicHash::Sha256),
        QCryptographicHash::hash(big, QCryptographicHash::Sha256));

    // Delete: only after Yes, and only that entry.
    QListWidget* list = w->DocumentList();
    // The row is found by the entry number kept in its user data, since neither its position nor
    // its text is sure to identify the document.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toInt() == entry.toInt())
            list->setCurrentRow(i);
    // The action is taken by position, so appending another one after it would change what is
    // checked here and in the access level test.
    ASSERT_TRUE(w->DisplayStyle()->actions().last()->isEnabled());
    platform::Dialogs::queueAnswer(QMessageBox::No);
    EXPECT_FALSE(w->DeleteSelectedDocument());
    EXPECT_EQ(platform::Dialogs::messageTexts().last(), "Delete the selected document ?");
    EXPECT_EQ(platform::Dialogs::records().last().caption, "Are you sure ?");
    platform::Dialogs::queueAnswer(QMessageBox::Yes);
    EXPECT_TRUE(w->DeleteSelectedDocument());
    EXPECT_EQ(store->value("SELECT count(*) FROM Documents WHERE EntryNo = ?1", {entry}).toInt(),
              0);
    // The drop stored two files and the large one made three; with one deleted, two more than at
    // the start remain.
    EXPECT_EQ(documentCount(), before + 2);
    EXPECT_EQ(list->count(), listedBefore + 2);

    // A file that cannot be read stops the rest of its drop; what was stored stays, and the
    // list is not reloaded.
    frame::DocumentDetailsDialog::setTestRunner([](frame::DocumentDetailsDialog& d) {
        d.SetDescription(QFileInfo(d.FileName()).fileName());
        return true;
    });
    const int shown = list->count();
    // The file gone.txt is never written, so reading it fails. The result is 1 for first.txt, and
    // third.txt is not reached.
    EXPECT_EQ(w->AttachFiles({writeFile("first.txt", "1"), dir.filePath("gone.txt"),
                              writeFile("third.txt", "3")}),
              1);
    EXPECT_TRUE(platform::Dialogs::messageTexts().last().contains("gone.txt"));
    EXPECT_EQ(store
                  ->value("SELECT count(*) FROM Documents WHERE UNC IN ('first.txt', "
                          "'third.txt')")
                  .toInt(),
              1);
    EXPECT_EQ(list->count(), shown);
}

TEST_F(HistoryWindow, LevelTwentyAndLinksNeverStartPrograms) {
    signIn("staff950all");
    const QString text = writeFile("linked.txt", "a linked document");
    // All four rows are links, with a target in UNC and no stored bytes: a program path, a file
    // URL of a launcher, a web address and an ordinary text file. Only the last may open.
    ASSERT_TRUE(store->exec("INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, "
                            "UNC, AssetId) VALUES ('L', 'P1001', 'tool', 1, '/usr/bin/env', ?1), "
                            "('L', 'P1001', 'launcher', 1, 'file:///tmp/x.desktop', ?1), "
                            "('L', 'P1001', 'web', 1, 'http://example.invalid/a.pdf', ?1), "
                            "('L', 'P1001', 'doc', 1, ?2, ?1)",
                            {asset, text}));
    // The level is changed after the sign-in, which sets up the session, and before the window is
    // built, so the window never meets the earlier level.
    main->UserSession().SetAccessLevel(20);
    auto w = openFromReport(reports.first().toInt());
    EXPECT_FALSE(w->acceptDrops());
    const int before = documentCount();
    EXPECT_EQ(w->AttachFiles({writeFile("x.txt", "x")}), 0);
    EXPECT_EQ(documentCount(), before);
    // A row is selected first, so the disabled action is due to the access level and not to an
    // empty selection.
    w->DocumentList()->setCurrentRow(0);
    EXPECT_FALSE(w->DisplayStyle()->actions().last()->isEnabled());

    const struct {
        const char* description;
        bool opens;
    } links[] = {{"tool", false}, {"launcher", false}, {"web", false}, {"doc", true}};
    for (const auto& l : links) {
        const int entry = store
                              ->value("SELECT EntryNo FROM Documents WHERE Description = ?1",
                                      {QString::fromLatin1(l.description)})
                              .toInt();
        // Clearing on every turn makes the count below belong to this link alone.
        platform::Desktop::clearOpenedUrls();
        const QString opened = w->OpenDocument(entry);
        EXPECT_EQ(!opened.isEmpty(), l.opens) << l.description;
        EXPECT_EQ(platform::Desktop::openedUrls().size(), l.opens ? 1 : 0) << l.description;
        if (!l.opens)
            EXPECT_EQ(platform::Dialogs::records().last().caption, "ERROR") << l.description;
    }
    // This relies on "doc" being the last link in the table: its URL is still recorded because no
    // later turn clears it.
    EXPECT_EQ(platform::Desktop::openedUrls().value(0), QUrl::fromLocalFile(text));
}

} // namespace
