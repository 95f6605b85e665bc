#include "app/ListScreens.h"

#include "frame/IMainWindow.h"
#include "lists/DataFilter.h"
#include "lists/ui/ListActions.h"
#include "lists/ui/TAlerts.h"
#include "lists/ui/TCalForm.h"
#include "lists/ui/TFilterForm.h"
#include "lists/ui/THistoryForm.h"
#include "lists/ui/TNewConfig.h"
#include "lists/ui/TNewGraph.h"
#include "lists/ui/TQ_DocketToday.h"
#include "lists/ui/TSearchForm.h"
#include "lists/ui/TSendMail.h"
#include "platform/Dialogs.h"
#include "session/Session.h"
#include "shell/TShellHooks.h"

namespace qd::app {

void ListScreens::registerHooks() {
    shell::TShellHooks& hooks = shell::TShellHooks::instance();
    hooks.views[int(frame::ViewKind::Recent)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TQ_DocketToday(main);
    };
    hooks.views[int(frame::ViewKind::Search)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TSearchForm(main);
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
        lists::TFilterForm dialog(main.AppSettings(), main.Window());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        main.UserSession().SetFilter(dialog.lists().tables, dialog.lists().conditions);
        return true;
    };

    hooks.configDialog = [](frame::IMainWindow& main) {
        lists::TNewConfig dialog(main, main.Window());
        if (dialog.exec() != QDialog::Accepted)
            return false;
        // The mail choice decides whether "Batch Email" is on the ribbon.
        main.ShowSessionCommands();
        return true;
    };
    hooks.views[int(frame::ViewKind::Alerts)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TAlerts(main);
    };
    hooks.views[int(frame::ViewKind::History)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::THistoryForm(main);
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
        lists::TSendMail dialog(main.Window());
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
        return new lists::TCalForm(main);
    };
    hooks.views[int(frame::ViewKind::Graph)] = [](frame::IMainWindow& main) -> QWidget* {
        return new lists::TNewGraph(main);
    };
}

} // namespace qd::app
