/*
 * Answers the main window's requests for list windows, dialogs and list export. The window
 * functions allocate a new widget per call and hand back the bare pointer, while the dialogs live
 * on the stack and end with the call. The filter has two ways into the session, the stored choice
 * and the dialog, and both end in SetFilter. The dialog functions return true only after
 * acceptance, so a caller can tell a cancel from a change.
 */
#include "app/ListScreens.h"

#include "lists/DataFilter.h"
#include "lists/ui/AlertsWindow.h"
#include "lists/ui/ConfigurationDialog.h"
#include "lists/ui/DataFilterDialog.h"
#include "lists/ui/DatesWindow.h"
#include "lists/ui/DueGraphWindow.h"
#include "lists/ui/ItemHistoryWindow.h"
#include "lists/ui/ListActions.h"
#include "lists/ui/RecentReportsWindow.h"
#include "lists/ui/SearchWindow.h"
#include "lists/ui/SendMailDialog.h"
#include "platform/Dialogs.h"
#include "session/Session.h"
#include "shell/MainWindow.h"

namespace qd::app {

QWidget* ListScreens::Recent(shell::MainWindow& main) {
    return new lists::RecentReportsWindow(main);
}

QWidget* ListScreens::Search(shell::MainWindow& main) {
    return new lists::SearchWindow(main);
}

QWidget* ListScreens::Alerts(shell::MainWindow& main) {
    return new lists::AlertsWindow(main);
}

QWidget* ListScreens::Graph(shell::MainWindow& main) {
    return new lists::DueGraphWindow(main);
}

QWidget* ListScreens::Dates(shell::MainWindow& main) {
    return new lists::DatesWindow(main);
}

QWidget* ListScreens::History(shell::MainWindow& main) {
    return new lists::ItemHistoryWindow(main);
}

void ListScreens::LoadSavedFilter(shell::MainWindow& main) {
    // At start the stored filter is applied without the dialog. A stored choice that no
    // longer builds (a date text that does not read) leaves the filter off for this run and
    // says so once; the stored choice is kept as it is, for the user to correct.
    const lists::FilterChoice choice = lists::DataFilter::load(main.AppSettings());
    lists::FilterLists built;
    QString error;
    // `built` reaches the session only when the whole choice builds; on failure nothing from it is
    // used.
    if (lists::DataFilter::build(choice, &built, &error)) {
        main.UserSession().SetFilter(built.tables, built.conditions);
        return;
    }
    // The session's filter is emptied before the message opens, so its text already holds true
    // while the user reads it.
    main.UserSession().SetFilter({}, {});
    platform::Dialogs::information(
        main.Window(),
        QStringLiteral("The saved data filter could not be applied, so no filter is active. ") +
            error + QStringLiteral(". Open \"Data Filter\" to correct it."),
        QStringLiteral("Q-Docket"));
}

bool ListScreens::DataFilterDialog(shell::MainWindow& main) {
    lists::DataFilterDialog dialog(main.AppSettings(), main.Window());
    // Cancelling leaves before SetFilter, so the session keeps the filter it had.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    main.UserSession().SetFilter(dialog.lists().tables, dialog.lists().conditions);
    return true;
}

bool ListScreens::ConfigDialog(shell::MainWindow& main) {
    lists::ConfigurationDialog dialog(main, main.Window());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The mail choice decides whether "Batch Email" is on the ribbon.
    main.ShowSessionCommands();
    return true;
}

bool ListScreens::SendMailDialog(shell::MainWindow& main, frame::MailForm& form) {
    lists::SendMailDialog dialog(main.Window());
    // Of the form's fields only the subject goes into the dialog; both addresses and the text are
    // carried outwards only.
    dialog.setSubject(form.subject);
    if (!dialog.run())
        return false;
    // Reached only after the dialog is confirmed: a cancel leaves `form` exactly as the caller
    // passed it, while a confirmation overwrites all four fields, the subject included.
    form.toAddress = dialog.ToAddress();
    form.fromAddress = dialog.FromAddress();
    form.subject = dialog.Subject();
    form.text = dialog.Memo1();
    return true;
}

bool ListScreens::SaveList(shell::MainWindow& main, platform::GridView& grid,
                           const QString& baseName, platform::GridPrintLink& printLink) {
    // The link arrives as a reference, so the pointer passed on is not null.
    return lists::ListActions::SaveList(main.Window(), grid, baseName, &printLink);
}

void ListScreens::EmailList(shell::MainWindow& main, platform::GridView& grid,
                            const QString& baseName) {
    lists::ListActions::EmailList(main, grid, baseName);
}

} // namespace qd::app
