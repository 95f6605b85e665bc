#pragma once
// Where the screens and dialogs that live in other folders plug into the main window.
//
// The main window knows every command, but the screens behind most of them are built by the
// report-list, viewing, asset and session folders, which themselves depend on this folder.
// Those folders fill in the hooks below at program start (from the program's entry), so the
// dependency runs one way only. A hook left empty means the screen is not part of this build:
// the command then shows the neutral box "This screen is not available yet.".

#include "shell/ViewKind.h"

#include <QStringList>

#include <array>
#include <functional>

class QObject;
class QPrinter;
class QWidget;

namespace qd::shell {

class TLumbrel32;

struct TShellHooks {
    /// Creates the screen of one kind as a child-to-be of the main window's content panel.
    /// The main window docks what it returns (the screen may also dock itself). Null = none.
    using ViewFactory = std::function<QWidget*(TLumbrel32& main)>;
    std::array<ViewFactory, kViewKindCount> views{};

    /// Connection set-up of the data module during window creation; throws the connection's
    /// error. Empty = the data module's own Connect().
    std::function<void(TLumbrel32& main)> connect;

    /// Loads the saved data filter into FilterConditions / FilterTables at start.
    std::function<void(TLumbrel32& main)> loadSavedFilter;
    /// Creates the session's read-state set (owned by the main window, parented to it).
    std::function<QObject*(TLumbrel32& main)> createReadSet;

    /// Loads and shows one report by internal id (after the current view was hidden).
    std::function<void(TLumbrel32& main, int reportId)> loadReport;

    /// Modal dialogs; each returns true when the user confirmed with OK.
    std::function<bool(TLumbrel32& main)> dataFilterDialog;
    std::function<bool(TLumbrel32& main)> configDialog;
    std::function<bool(TLumbrel32& main)> passwordDialog;
    std::function<bool(TLumbrel32& main)> proxyDialog;

    /// The print dialog and the printer set-up dialog on the shared printer; true = OK.
    /// Empty = Qt's own dialogs.
    std::function<bool(TLumbrel32& main, QPrinter& printer)> printDialog;
    std::function<bool(TLumbrel32& main, QPrinter& printer)> printerSetupDialog;

    /// The hooks of this run (one set per process).
    static TShellHooks& instance();
    /// Empties every hook (tests).
    static void reset();
};

} // namespace qd::shell
