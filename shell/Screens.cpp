/*
 * Default steps for the window: connecting is passed to the data module, whose exceptions travel
 * on to the caller, and both dialogs block until closed, with the window as parent.
 */
#include "shell/Screens.h"

#include "session/DataModule.h"
#include "shell/MainWindow.h"

#include <QPageSetupDialog>
#include <QPrintDialog>

namespace qd::shell {

void Screens::Connect(MainWindow& main) {
    main.ViewData().Connect();
}

bool Screens::PrintDialog(MainWindow& main, QPrinter& printer) {
    QPrintDialog dialog(&printer, &main);
    return dialog.exec() == QDialog::Accepted;
}

bool Screens::PrinterSetupDialog(MainWindow& main, QPrinter& printer) {
    QPageSetupDialog dialog(&printer, &main);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace qd::shell
