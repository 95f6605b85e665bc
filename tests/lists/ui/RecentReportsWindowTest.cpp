// The recent-reports window against the real application server, on the offscreen platform.

#include "lists/ui/RecentReportsWindow.h"
#include "app/ProgramScreens.h"
#include "lists/ui/ListActions.h"
#include "lists/ui/SendMailDialog.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"
#include "platform/Settings.h"
#include "platform/SettingsStore.h"
#include "platform/UserFolders.h"
#include "session/DataModule.h"
#include "session/ReadReportSet.h"
#include "shell/MainWindow.h"
#include "tests/support/DemoLogin.h"
#include "tests/support/HookedScreens.h"
#include "tests/support/SignedInWindow.h"
#include "tests/support/TestServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qd;
using qd::test::SuiteServer;

namespace {

// Runs the recent-reports window inside a real main window and checks its grid, read marks, saved
// settings, file export and mail. SetUp builds settings, folders, data module and main window in
// the order they depend on each other, signs in, and deletes the user's read marks on the server
// so that each test starts with unread reports. The tests then dock a window and drive it
// directly, with file names queued and mail caught by handlers instead of being shown to a user.
class TodayWindow : public qd::test::SharedServerSuite<400> {
protected:
    void SetUp() override {
        QD_REQUIRE_SUITE_SERVER();
        platform::Dialogs::reset();
        platform::Dialogs::setTestMode(true);
        // The list screens as the program has them; the test signs in by a bare call.
        screens.leaveOut({frame::ViewKind::Login, frame::ViewKind::Html, frame::ViewKind::Pdf});
        store = std::make_unique<platform::SettingsStore>(dir.filePath("settings.json"));
        settings = std::make_unique<platform::Settings>(*store);
        // The value is a choice and not a number of days: with choice 4 the tests expect titles
        // that speak of 28 days.
        ASSERT_TRUE(settings->setTodayDays(4));
        QDir().mkpath(dir.filePath("tmp"));
        const QString tmp = dir.filePath("tmp");
        folders = std::make_unique<platform::UserFolders>(dir.filePath("data"), tmp, QString());
        session::DeploymentSettings deployment = qd::test::loopbackDeployment(*server);
        data = std::make_unique<session::DataModule>(deployment, settings.get());
        main = std::make_unique<shell::MainWindow>(screens, *data, *settings, *folders);
        ASSERT_FALSE(main->connectFailed());
        const int uid = qd::test::demoLogin(*data);
        ASSERT_GT(uid, 0) << "demo login refused";
        main->UserSession().SignIn(qd::test::signedInAs(uid));
        // The server is shared by the suite, so marks left by an earlier test would make rows
        // start out read. This needs the user id from the sign-in and must come before a window
        // loads its rows.
        data->NonTransactConnect().execute(QStringLiteral("DELETE FROM userseen WHERE UserId = ") +
                                           QString::number(main->UserSession().UserId()));
    }

    void TearDown() override {
        // The main window goes first, so any dialog recorded while it closes is cleared by the
        // reset as well.
        main.reset();
        platform::Dialogs::reset();
    }

    // Grouping puts header rows among the reports, so a source row must be mapped to its display
    // index before the model is asked for the font.
    bool bold(lists::RecentReportsWindow& w, int sourceRow) {
        const QModelIndex i = w.grid()->model()->indexOfSourceRow(sourceRow);
        return w.grid()->model()->data(i, Qt::FontRole).value<QFont>().bold();
    }

    // Members are destroyed in reverse order. The folder therefore outlasts everything below that
    // keeps files in it, and the main window, declared last, goes before the objects it was built
    // from.
    QTemporaryDir dir;
    std::unique_ptr<platform::SettingsStore> store;
    std::unique_ptr<platform::Settings> settings;
    std::unique_ptr<platform::UserFolders> folders;
    std::unique_ptr<session::DataModule> data;
    app::ProgramScreens program;
    qd::test::HookedScreens screens{&program};
    std::unique_ptr<shell::MainWindow> main;
};

TEST_F(TodayWindow, ShowsGroupedRowsAndMarksThemReadAndUnread) {
    auto* w = new lists::RecentReportsWindow(*main);
    main->DockView(frame::ViewKind::Recent, w);
    platform::GridModel* model = w->grid()->model();
    ASSERT_GT(model->sourceRowCount(), 0) << w->LastQuery().toStdString();
    EXPECT_EQ(w->RecentCount()->text(),
              QStringLiteral("days = ") + QString::number(model->sourceRowCount()));
    EXPECT_EQ(w->PrintTitle(), "Reports received in the last 28 days");
    EXPECT_GT(model->groupCount(), 0);
    // There is one grouping level, by date received, so the first display row is a group header
    // and not a report.
    ASSERT_EQ(model->grouping().size(), 1);
    EXPECT_EQ(model->grouping()[0].column, model->columnOfField("g_reportrec"));
    EXPECT_TRUE(model->isGroup(model->index(0, 0)));

    // Nothing read yet: every row bold. Mark all read.
    EXPECT_TRUE(bold(*w, 0));
    w->grid()->treeView()->selectAll();
    w->MarkAsRead();
    auto* readSet = &main->UserSession().ReadSet();
    ASSERT_NE(readSet, nullptr);
    // Read state is checked in both places: the session's set of read reports and the font the
    // grid gives the row.
    for (int r = 0; r < model->sourceRowCount(); ++r) {
        EXPECT_TRUE(readSet->Contains(model->value(r, "g_VELRepId").toInt()));
        EXPECT_FALSE(bold(*w, r));
    }

    if (!qEnvironmentVariableIsEmpty("QD_LISTS_SCREENSHOT")) {
        // Half of them unread again, for a picture with both styles.
        main->resize(1100, 700);
        w->grid()->treeView()->clearSelection();
        // Every second row, 0, 2, 4 and so on, is marked unread. The step after this block selects
        // all rows and marks them unread, so the test ends the same with or without the picture.
        for (int r = 0; r < model->sourceRowCount(); r += 2)
            w->grid()->treeView()->selectionModel()->select(model->indexOfSourceRow(r),
                                                            QItemSelectionModel::Select |
                                                                QItemSelectionModel::Rows);
        w->MarkAsUnread();
        main->show();
        QApplication::processEvents();
        main->grab().save(qEnvironmentVariable("QD_LISTS_SCREENSHOT"));
    }

    // Unread after a refresh: the server forgot them and so did the read-set.
    w->grid()->treeView()->selectAll();
    w->MarkAsUnread();
    for (int r = 0; r < model->sourceRowCount(); ++r)
        EXPECT_TRUE(bold(*w, r));

    // Items mode lists at least as many rows.
    const int reports = model->sourceRowCount();
    // The same model is filled again in items mode, which is why the number of reports was saved
    // beforehand.
    w->SetReceiveType(1);
    EXPECT_GE(model->sourceRowCount(), reports);
    EXPECT_EQ(w->PrintTitle(), "Items received in the last 28 days");
}

TEST_F(TodayWindow, SettingsLayoutSaveAndMail) {
    {
        auto* w = new lists::RecentReportsWindow(*main);
        main->DockView(frame::ViewKind::Recent, w);
        ASSERT_GT(w->grid()->model()->sourceRowCount(), 0);
        // The choice differs from the 4 set in SetUp, so the 3 read back at the end can only have
        // come from this window.
        w->SetDaysChoice(3);

        // Save: the exact extension decides; no extension takes the chosen filter's (the test
        // dialog chooses the first, Excel 2007).
        const QString csv = dir.filePath("today.csv");
        platform::Dialogs::queueFileName(csv);
        EXPECT_TRUE(lists::ListActions::SaveList(w, *w->grid(), "today"));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readLine().startsWith("'"));
        // The extension is compared with its case: "upper.CSV" is refused and no file is written,
        // while "today.csv" above is accepted.
        platform::Dialogs::queueFileName(dir.filePath("upper.CSV"));
        EXPECT_FALSE(lists::ListActions::SaveList(w, *w->grid(), "today"));
        EXPECT_FALSE(QFile::exists(dir.filePath("upper.CSV")));
        platform::Dialogs::queueFileName(dir.filePath("plain"));
        EXPECT_TRUE(lists::ListActions::SaveList(w, *w->grid(), "today"));
        EXPECT_TRUE(QFile::exists(dir.filePath("plain.xlsx")));
        EXPECT_FALSE(QFile::exists(dir.filePath("plain.xls")));

        // Local mail: the CSV just written is the attachment.
        main->AppSettings().setLocalMapiSend(true);
        main->AppSettings().setEmailType(1);
        QList<platform::Desktop::Mail> mails;
        // The handler keeps a reference to the local list of mails, so it is removed again right
        // after the call.
        platform::Desktop::setMailHandler([&](const platform::Desktop::Mail& m) {
            mails << m;
            return 0;
        });
        // The name passed in shapes the whole mail: "qdocket_today" gives the subject "q-docket -
        // qdocket_today" and the attachment "qdocket_today.csv".
        lists::ListActions::EmailList(*main, *w->grid(), "qdocket_today");
        platform::Desktop::setMailHandler({});
        ASSERT_EQ(mails.size(), 1);
        const auto mail = mails.first();
        EXPECT_EQ(mail.subject, "q-docket - qdocket_today");
        ASSERT_EQ(mail.attachments.size(), 1);
        EXPECT_TRUE(mail.attachments[0].endsWith("/qdocket_today.csv"));
        EXPECT_TRUE(QFile::exists(mail.attachments[0]));

        // Server mail: the dialog's answer goes to the mail method.
        main->AppSettings().setLocalMapiSend(false);
        // Stands in for the user, filling in both addresses and confirming the dialog by returning
        // true.
        lists::SendMailDialog::setTestHandler([](lists::SendMailDialog& d) {
            d.toBox()->setEditText("someone@example.invalid");
            d.fromBox()->setEditText("me@example.invalid");
            return true;
        });
        lists::ListActions::EmailList(*main, *w->grid(), "qdocket_today");
        lists::SendMailDialog::setTestHandler({});
        const auto records = platform::Dialogs::records();
        ASSERT_FALSE(records.isEmpty());
        // Only the caption is compared; the message text is added to the output when the check
        // fails.
        EXPECT_EQ(records.last().caption.toStdString(), "Mail")
            << records.last().text.toStdString();
        main->DiscardView(frame::ViewKind::Recent);
        // No event loop runs in the test, so a deferred delete would stay pending. Sending it by
        // hand destroys the window now, and the checks below see whatever it saves on closing. The
        // pointer w must not be used after this, and the block ends its scope here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(settings->todayDays(), 3);
    EXPECT_TRUE(settings->hasGridLayout(platform::Settings::kTodayLayout));
}

} // namespace
