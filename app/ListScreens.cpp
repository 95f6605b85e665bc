#include "app/ListScreens.h"

#include "frame/IMainWindow.h"
#include "lists/DataFilter.h"
#include "lists/ui/ListActions.h"
#include "lists/ui/AlertsWindow.h"
#include "lists/ui/DatesWindow.h"
#include "lists/ui/DataFilterDialog.h"
#include "lists/ui/ItemHistoryWindow.h"
#include "lists/ui/ConfigurationDialog.h"
#include "lists/ui/DueGraphWindow.h"
#include "lists/ui/RecentReportsWindow.h"
#include "lists/ui/SearchWindow.h"
#include "lists/ui/SendMailDialog.h"
#include "platform/Dialogs.h"
#include "session/Session.h"
#include "shell/ShellHooks.h"

namespace qd::app {

void ListScreens::registerHooks() {
    shell::ShellHooks& hooks = shell::ShellHooks::instance();
    hooks.views[int(frame::ViewKind::Recent)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::RecentReportsWindow(main);
    };
    hooks.views[int(frame::ViewKind::Search)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::SearchWindow(main);
    };

    // At start the stored filter is applied without the dialog. A stored choice that no
    // longer builds (a date text that does not read) leaves the filter off for this run and
    // says so once; the stored choice is kept as it is, for the user to correct.
    hooks.loadSavedFilter = [](frame::IMainWindow& main) {
        const lists::FilterChoice choice = lists::DataFilter::load(main.AppSettings());
        lists::FilterLists built;
        QString error;
        if (lists::DataFilter::build(choice, &built, &error)) {
            main.UserSession().SetFilter(built.tables, built.conditions);
            return;
        }
        main.UserSession().SetFilter({}, {});
        platform::Dialogs::information(
            main.Window(),
            QStringLiteral("The saved data filter could not be applied, so no filter is active. ") +
                error + QStringLiteral(". Open \"Data Filter\" to correct it."),
            QStringLiteral("Q-Docket"));
    };

    hooks.dataFilterDialog = [](frame::IMainWindow& main) {
        lists::DataFilterDialog dialog(main.AppSettings(), main.Window());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        main.UserSession().SetFilter(dialog.lists().tables, dialog.lists().conditions);
        return true;
    };

    hooks.configDialog = [](frame::IMainWindow& main) {
        lists::ConfigurationDialog dialog(main, main.Window());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The mail choice decides whether "Batch Email" is on the ribbon.
        main.ShowSessionCommands();
        return true;
    };
    hooks.views[int(frame::ViewKind::Alerts)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::AlertsWindow(main);
    };
    hooks.views[int(frame::ViewKind::History)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::ItemHistoryWindow(main);
    };
    hooks.saveList = [](frame::IMainWindow& main, platform::GridView& grid, const QString& baseName,
                        platform::GridPrintLink& printLink) {
        return lists::ListActions::SaveList(main.Window(), grid, baseName, &printLink);
    };
    hooks.emailList = [](frame::IMainWindow& main, platform::GridView& grid,
                         const QString& baseName) {
        lists::ListActions::EmailList(main, grid, baseName);
    };
    hooks.sendMailDialog = [](frame::IMainWindow& main, frame::MailForm& form) {
        lists::SendMailDialog dialog(main.Window());
        dialog.setSubject(form.subject);
        if (!dialog.run())
            return false;
        form.toAddress = dialog.ToAddress();
        form.fromAddress = dialog.FromAddress();
        form.subject = dialog.Subject();
        form.text = dialog.Memo1();
        return true;
    };
    hooks.views[int(frame::ViewKind::Dates)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::DatesWindow(main);
    };
    hooks.views[int(frame::ViewKind::Graph)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::DueGraphWindow(main);
    };
}

} // namespace qd::app
