#pragma once
// The screens a test's main window is made with, any of them replaceable by a function of the
// test: a fake view, a dialog that answers at once, a connection set-up that does nothing. What
// the test leaves alone comes from `wired` (the program's own app::ProgramScreens) when one is
// given; without it a view is not made, a dialog answers as cancelled, and the report load,
// the batch operations and the list export do nothing. Only tests make such a partial set: the
// program's window is always made with ProgramScreens, where every screen is required.

#include "frame/ViewKind.h"
#include "shell/Screens.h"

#include <array>
#include <functional>
#include <initializer_list>

namespace qd::test {

class HookedScreens : public shell::Screens {
public:
    explicit HookedScreens(shell::Screens* wired = nullptr)
        : m_wired(wired) {}

    using MainWindow = shell::MainWindow;
    using View = std::function<QWidget*(MainWindow& main)>;
    using Dialog = std::function<bool(MainWindow& main)>;
    using BatchOperation = std::function<void(MainWindow& main, const frame::BatchEntries&)>;

    /// Views by kind.
    std::array<View, frame::kViewKindCount> views{};
    /// The views of `kinds` are not made, also when `wired` has them.
    void leaveOut(std::initializer_list<frame::ViewKind> kinds);

    std::function<void(MainWindow& main)> connect;
    std::function<void(MainWindow& main)> loadSavedFilter;
    std::function<void(MainWindow& main, int reportId)> loadReport;
    Dialog dataFilterDialog;
    Dialog configDialog;
    Dialog passwordDialog;
    Dialog proxyDialog;
    std::function<bool(MainWindow& main, QPrinter& printer)> printDialog;
    std::function<bool(MainWindow& main, QPrinter& printer)> printerSetupDialog;
    std::function<bool(MainWindow& main, frame::MailForm& form)> sendMailDialog;
    std::function<bool(MainWindow& main, platform::GridView& grid, const QString& baseName,
                       platform::GridPrintLink& printLink)>
        saveList;
    std::function<void(MainWindow& main, platform::GridView& grid, const QString& baseName)>
        emailList;
    BatchOperation batchPrint;
    BatchOperation batchEmail;
    BatchOperation batchSave;

    QWidget* Login(MainWindow& main) override;
    QWidget* PolicySelection(MainWindow& main) override;
    QWidget* Account(MainWindow& main) override;
    QWidget* Recent(MainWindow& main) override;
    QWidget* Search(MainWindow& main) override;
    QWidget* Alerts(MainWindow& main) override;
    QWidget* Graph(MainWindow& main) override;
    QWidget* Dates(MainWindow& main) override;
    QWidget* History(MainWindow& main) override;
    QWidget* Locations(MainWindow& main) override;
    QWidget* HtmlReport(MainWindow& main) override;
    QWidget* PdfReport(MainWindow& main) override;
    void LoadSavedFilter(MainWindow& main) override;
    void LoadReport(MainWindow& main, int reportId) override;
    bool DataFilterDialog(MainWindow& main) override;
    bool ConfigDialog(MainWindow& main) override;
    bool PasswordDialog(MainWindow& main) override;
    bool ProxyDialog(MainWindow& main) override;
    bool SendMailDialog(MainWindow& main, frame::MailForm& form) override;
    bool SaveList(MainWindow& main, platform::GridView& grid, const QString& baseName,
                  platform::GridPrintLink& printLink) override;
    void EmailList(MainWindow& main, platform::GridView& grid, const QString& baseName) override;
    void BatchPrint(MainWindow& main, const frame::BatchEntries& batch) override;
    void BatchEmail(MainWindow& main, const frame::BatchEntries& batch) override;
    void BatchSave(MainWindow& main, const frame::BatchEntries& batch) override;
    void Connect(MainWindow& main) override;
    bool PrintDialog(MainWindow& main, QPrinter& printer) override;
    bool PrinterSetupDialog(MainWindow& main, QPrinter& printer) override;

private:
    QWidget* view(frame::ViewKind kind, MainWindow& main,
                  QWidget* (shell::Screens::*wired)(MainWindow&));
    bool dialog(const Dialog& hook, MainWindow& main, bool (shell::Screens::*wired)(MainWindow&));

    shell::Screens* m_wired;
};

} // namespace qd::test
