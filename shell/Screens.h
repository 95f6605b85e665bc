#pragma once
// The screens and dialogs the main window opens, given to it when it is made.
//
// The main window knows every command, but the screens behind most of them are built in the
// screen folders (lists/ui, viewing/ui, session/ui, assets/ui), which know the window only
// through its roles (frame/). The program's composition root (app/) implements this interface
// and passes it to the window's constructor, so neither side depends on the other. Every screen
// is a pure virtual function: a program that leaves one out does not compile.

#include "frame/IBatchOperations.h"
#include "frame/MailForm.h"

class QPrinter;
class QString;
class QWidget;

namespace qd::platform {
class GridPrintLink;
class GridView;
} // namespace qd::platform

namespace qd::shell {

class MainWindow;

class Screens {
public:
    virtual ~Screens() = default;

    // --- Docked views -------------------------------------------------------------------------
    // Each creates the screen of one kind as a child-to-be of the window's content panel; the
    // window docks what it returns (the screen may also dock itself).
    virtual QWidget* Login(MainWindow& main) = 0;
    virtual QWidget* PolicySelection(MainWindow& main) = 0;
    virtual QWidget* Account(MainWindow& main) = 0;
    virtual QWidget* Recent(MainWindow& main) = 0;
    virtual QWidget* Search(MainWindow& main) = 0;
    virtual QWidget* Alerts(MainWindow& main) = 0;
    virtual QWidget* Graph(MainWindow& main) = 0;
    virtual QWidget* Dates(MainWindow& main) = 0;
    virtual QWidget* History(MainWindow& main) = 0;
    virtual QWidget* Locations(MainWindow& main) = 0;
    virtual QWidget* HtmlReport(MainWindow& main) = 0;
    virtual QWidget* PdfReport(MainWindow& main) = 0;

    // --- Start-up and reports -----------------------------------------------------------------
    /// Loads the saved data filter into the session's FilterConditions / FilterTables at start.
    virtual void LoadSavedFilter(MainWindow& main) = 0;
    /// Loads and shows one report by internal id (after the current view was hidden).
    virtual void LoadReport(MainWindow& main, int reportId) = 0;

    // --- Modal dialogs: true when the user confirmed with OK ---------------------------------
    virtual bool DataFilterDialog(MainWindow& main) = 0;
    virtual bool ConfigDialog(MainWindow& main) = 0;
    virtual bool PasswordDialog(MainWindow& main) = 0;
    virtual bool ProxyDialog(MainWindow& main) = 0;
    /// The send-mail dialog with the form's subject preset; true with the form filled on
    /// "Send Message".
    virtual bool SendMailDialog(MainWindow& main, frame::MailForm& form) = 0;

    // --- List export and batch operations -----------------------------------------------------
    /// The list export of a grid under a base name, the PDF form drawn by the print link; true
    /// when a file was written.
    virtual bool SaveList(MainWindow& main, platform::GridView& grid, const QString& baseName,
                          platform::GridPrintLink& printLink) = 0;
    /// The list e-mail of a grid under a base name.
    virtual void EmailList(MainWindow& main, platform::GridView& grid, const QString& baseName) = 0;
    /// The batch operations on a list's selection. Each shows its own errors.
    virtual void BatchPrint(MainWindow& main, const frame::BatchEntries& batch) = 0;
    virtual void BatchEmail(MainWindow& main, const frame::BatchEntries& batch) = 0;
    virtual void BatchSave(MainWindow& main, const frame::BatchEntries& batch) = 0;

    // --- The window's own, with its defaults --------------------------------------------------
    /// Connection set-up of the data module during window creation; throws the connection's
    /// error. Default: the data module's own Connect().
    virtual void Connect(MainWindow& main);
    /// The print dialog and the printer set-up dialog on the shared printer; true = OK.
    /// Default: Qt's own dialogs.
    virtual bool PrintDialog(MainWindow& main, QPrinter& printer);
    virtual bool PrinterSetupDialog(MainWindow& main, QPrinter& printer);
};

} // namespace qd::shell
