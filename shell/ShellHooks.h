#pragma once
// Where the screens and dialogs plug into the main window.
//
// The main window knows every command, but the screens behind most of them are built in the
// screen folders (lists/ui, viewing/ui, session/ui, ...), which know the window only through
// frame::IMainWindow. The program's composition root (app/) fills in the hooks below at start,
// so neither side depends on the other. A hook left empty means the screen is not part of this
// build: the command then shows the neutral box "This screen is not available yet.".

#include "frame/IMainWindow.h"
#include "frame/ViewKind.h"

#include <QStringList>

#include <array>
#include <functional>

class QObject;
class QPrinter;
class QWidget;

namespace qd::platform {
class GridPrintLink;
class GridView;
} // namespace qd::platform

namespace qd::shell {

using frame::IMainWindow;

struct ShellHooks {
    /// Creates the screen of one kind as a child-to-be of the main window's content panel.
    /// The main window docks what it returns (the screen may also dock itself). Null = none.
    using ViewFactory = std::function<QWidget*(IMainWindow& main)>;
    std::array<ViewFactory, frame::kViewKindCount> views{};

    /// Connection set-up of the data module during window creation; throws the connection's
    /// error. Empty = the data module's own Connect().
    std::function<void(IMainWindow& main)> connect;

    /// Loads the saved data filter into the session's FilterConditions / FilterTables at start.
    std::function<void(IMainWindow& main)> loadSavedFilter;

    /// Loads and shows one report by internal id (after the current view was hidden).
    std::function<void(IMainWindow& main, int reportId)> loadReport;

    /// Modal dialogs; each returns true when the user confirmed with OK.
    std::function<bool(IMainWindow& main)> dataFilterDialog;
    std::function<bool(IMainWindow& main)> configDialog;
    std::function<bool(IMainWindow& main)> passwordDialog;
    std::function<bool(IMainWindow& main)> proxyDialog;

    /// The print dialog and the printer set-up dialog on the shared printer; true = OK.
    /// Empty = Qt's own dialogs.
    std::function<bool(IMainWindow& main, QPrinter& printer)> printDialog;
    std::function<bool(IMainWindow& main, QPrinter& printer)> printerSetupDialog;

    /// The send-mail dialog with the form's subject preset; true with the form filled on
    /// "Send Message". Empty = the "not available" box.
    std::function<bool(IMainWindow& main, frame::MailForm& form)> sendMailDialog;
    /// The list export of a grid under a base name, the PDF form drawn by the print link; true
    /// when a file was written. Empty = the "not available" box.
    std::function<bool(IMainWindow& main, platform::GridView& grid, const QString& baseName,
                       platform::GridPrintLink& printLink)>
        saveList;
    /// The list e-mail of a grid under a base name. Empty = the "not available" box.
    std::function<void(IMainWindow& main, platform::GridView& grid, const QString& baseName)>
        emailList;

    /// The batch operations on a list's selection (report number, item id in ascending report
    /// number). Each shows its own errors. Empty = the "not available" box for a non-empty
    /// batch.
    using BatchOperation = std::function<void(IMainWindow& main, const IMainWindow::BatchEntries&)>;
    BatchOperation batchPrint;
    BatchOperation batchEmail;
    BatchOperation batchSave;

    /// The hooks of this run (one set per process).
    static ShellHooks& instance();
    /// Empties every hook (tests).
    static void reset();
};

} // namespace qd::shell
