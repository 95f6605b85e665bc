/*
 * Routes each screen request in a fixed order: the test's hook when one is set, else the same
 * method of m_wired, else a neutral answer or, for Connect() and the two printer dialogs, the base
 * class. The plain views and dialogs share view() and dialog(), which get the fallback as a
 * pointer to a member of Screens; methods with other signatures repeat the steps inline. Hooks are
 * looked up at the moment of the call, so assigning one later affects the calls that follow.
 * m_wired is borrowed, not owned, and must outlive this object.
 */
#include "tests/support/HookedScreens.h"

#include "shell/MainWindow.h"

namespace qd::test {

using frame::ViewKind;
using shell::MainWindow;
using shell::Screens;

void HookedScreens::leaveOut(std::initializer_list<ViewKind> kinds) {
    // Fills the slots with a function that returns nullptr instead of clearing them, because
    // view() would pass an empty slot on to m_wired. A hook assigned to the same slot afterwards
    // replaces this one.
    for (ViewKind kind : kinds)
        views[int(kind)] = [](MainWindow&) -> QWidget* { return nullptr; };
}

// The call through the member pointer is virtual, so it reaches the override of the object behind
// m_wired. kind indexes views directly and must lie below kViewKindCount.
QWidget* HookedScreens::view(ViewKind kind, MainWindow& main,
                             QWidget* (Screens::*wired)(MainWindow&)) {
    // A set hook decides alone: when it returns nullptr, that is the answer and m_wired is not
    // asked.
    if (const View& hook = views[int(kind)])
        return hook(main);
    return m_wired ? (m_wired->*wired)(main) : nullptr;
}

// A hook's false is final too. m_wired is asked only when the hook is empty, and with neither of
// them the answer is false.
bool HookedScreens::dialog(const Dialog& hook, MainWindow& main,
                           bool (Screens::*wired)(MainWindow&)) {
    if (hook)
        return hook(main);
    return m_wired && (m_wired->*wired)(main);
}

QWidget* HookedScreens::Login(MainWindow& main) {
    return view(ViewKind::Login, main, &Screens::Login);
}
QWidget* HookedScreens::PolicySelection(MainWindow& main) {
    return view(ViewKind::PolicySelection, main, &Screens::PolicySelection);
}
QWidget* HookedScreens::Account(MainWindow& main) {
    return view(ViewKind::Account, main, &Screens::Account);
}
QWidget* HookedScreens::Recent(MainWindow& main) {
    return view(ViewKind::Recent, main, &Screens::Recent);
}
QWidget* HookedScreens::Search(MainWindow& main) {
    return view(ViewKind::Search, main, &Screens::Search);
}
QWidget* HookedScreens::Alerts(MainWindow& main) {
    return view(ViewKind::Alerts, main, &Screens::Alerts);
}
QWidget* HookedScreens::Graph(MainWindow& main) {
    return view(ViewKind::Graph, main, &Screens::Graph);
}
QWidget* HookedScreens::Dates(MainWindow& main) {
    return view(ViewKind::Dates, main, &Screens::Dates);
}
QWidget* HookedScreens::History(MainWindow& main) {
    return view(ViewKind::History, main, &Screens::History);
}
QWidget* HookedScreens::Locations(MainWindow& main) {
    return view(ViewKind::Locations, main, &Screens::Locations);
}
// The slot's name is shorter than the method's: a test replaces this view through ViewKind::Html,
// and PdfReport() through ViewKind::Pdf.
QWidget* HookedScreens::HtmlReport(MainWindow& main) {
    return view(ViewKind::Html, main, &Screens::HtmlReport);
}
QWidget* HookedScreens::PdfReport(MainWindow& main) {
    return view(ViewKind::Pdf, main, &Screens::PdfReport);
}

void HookedScreens::LoadSavedFilter(MainWindow& main) {
    if (loadSavedFilter)
        loadSavedFilter(main);
    else if (m_wired)
        m_wired->LoadSavedFilter(main);
}

void HookedScreens::LoadReport(MainWindow& main, int reportId) {
    if (loadReport)
        loadReport(main, reportId);
    else if (m_wired)
        m_wired->LoadReport(main, reportId);
}

bool HookedScreens::DataFilterDialog(MainWindow& main) {
    return dialog(dataFilterDialog, main, &Screens::DataFilterDialog);
}
bool HookedScreens::ConfigDialog(MainWindow& main) {
    return dialog(configDialog, main, &Screens::ConfigDialog);
}
bool HookedScreens::PasswordDialog(MainWindow& main) {
    return dialog(passwordDialog, main, &Screens::PasswordDialog);
}
bool HookedScreens::ProxyDialog(MainWindow& main) {
    return dialog(proxyDialog, main, &Screens::ProxyDialog);
}

bool HookedScreens::SendMailDialog(MainWindow& main, frame::MailForm& form) {
    if (sendMailDialog)
        return sendMailDialog(main, form);
    return m_wired && m_wired->SendMailDialog(main, form);
}

bool HookedScreens::SaveList(MainWindow& main, platform::GridView& grid, const QString& baseName,
                             platform::GridPrintLink& printLink) {
    if (saveList)
        return saveList(main, grid, baseName, printLink);
    return m_wired && m_wired->SaveList(main, grid, baseName, printLink);
}

void HookedScreens::EmailList(MainWindow& main, platform::GridView& grid, const QString& baseName) {
    if (emailList)
        emailList(main, grid, baseName);
    else if (m_wired)
        m_wired->EmailList(main, grid, baseName);
}

void HookedScreens::BatchPrint(MainWindow& main, const frame::BatchEntries& batch) {
    if (batchPrint)
        batchPrint(main, batch);
    else if (m_wired)
        m_wired->BatchPrint(main, batch);
}

void HookedScreens::BatchEmail(MainWindow& main, const frame::BatchEntries& batch) {
    if (batchEmail)
        batchEmail(main, batch);
    else if (m_wired)
        m_wired->BatchEmail(main, batch);
}

void HookedScreens::BatchSave(MainWindow& main, const frame::BatchEntries& batch) {
    if (batchSave)
        batchSave(main, batch);
    else if (m_wired)
        m_wired->BatchSave(main, batch);
}

// With neither a hook nor m_wired this goes to the base class. The Screens:: qualifier makes that
// call non-virtual; without it Connect() would call itself without end.
void HookedScreens::Connect(MainWindow& main) {
    if (connect)
        connect(main);
    else if (m_wired)
        m_wired->Connect(main);
    else
        Screens::Connect(main);
}

bool HookedScreens::PrintDialog(MainWindow& main, QPrinter& printer) {
    if (printDialog)
        return printDialog(main, printer);
    // Unlike dialog(), the last resort here is the base class's answer, not a plain false.
    return m_wired ? m_wired->PrintDialog(main, printer) : Screens::PrintDialog(main, printer);
}

bool HookedScreens::PrinterSetupDialog(MainWindow& main, QPrinter& printer) {
    if (printerSetupDialog)
        return printerSetupDialog(main, printer);
    return m_wired ? m_wired->PrinterSetupDialog(main, printer)
                   : Screens::PrinterSetupDialog(main, printer);
}

} // namespace qd::test
