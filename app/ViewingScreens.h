#pragma once
// The report loader, the two report views and the batch operations, as the program's screens
// give them to the main window, with the batch state they share for the run.

#include "shell/Screens.h"
#include "viewing/ui/BatchState.h"

namespace qd::app {

class ViewingScreens : public virtual shell::Screens {
public:
    QWidget* HtmlReport(shell::MainWindow& main) override;
    QWidget* PdfReport(shell::MainWindow& main) override;
    /// Errors are shown in the usual error box.
    void LoadReport(shell::MainWindow& main, int reportId) override;
    void BatchPrint(shell::MainWindow& main, const frame::BatchEntries& batch) override;
    void BatchEmail(shell::MainWindow& main, const frame::BatchEntries& batch) override;
    void BatchSave(shell::MainWindow& main, const frame::BatchEntries& batch) override;

    /// The batch e-mail's files and report numbers and the batch save's folder of this run.
    viewing::BatchState& Batches() { return m_batches; }

private:
    viewing::BatchState m_batches;
};

} // namespace qd::app
