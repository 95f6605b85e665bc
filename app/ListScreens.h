#pragma once
// The list windows, the data filter, configuration and send-mail dialogs and the lists' export,
// as the program's screens give them to the main window.

#include "shell/Screens.h"

namespace qd::app {

class ListScreens : public virtual shell::Screens {
public:
    QWidget* Recent(shell::MainWindow& main) override;
    QWidget* Search(shell::MainWindow& main) override;
    QWidget* Alerts(shell::MainWindow& main) override;
    QWidget* Graph(shell::MainWindow& main) override;
    QWidget* Dates(shell::MainWindow& main) override;
    QWidget* History(shell::MainWindow& main) override;
    void LoadSavedFilter(shell::MainWindow& main) override;
    bool DataFilterDialog(shell::MainWindow& main) override;
    bool ConfigDialog(shell::MainWindow& main) override;
    bool SendMailDialog(shell::MainWindow& main, frame::MailForm& form) override;
    bool SaveList(shell::MainWindow& main, platform::GridView& grid, const QString& baseName,
                  platform::GridPrintLink& printLink) override;
    void EmailList(shell::MainWindow& main, platform::GridView& grid,
                   const QString& baseName) override;
};

} // namespace qd::app
