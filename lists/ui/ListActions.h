#pragma once
// The list commands every list window shares: save the grid to a file, e-mail it (through the
// user's mail program or the server), and hand a selection batch to the batch operations.

#include "frame/IBatchOperations.h"
#include "frame/IScreenHost.h"
#include "lists/SelectionBatch.h"
#include "platform/grid/GridColumn.h"
#include "session/Session.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QWidget;

namespace qd::platform {
class GridPrintLink;
class GridView;
} // namespace qd::platform

namespace qd::lists {

struct SelectedRow;

/// How a list window answers the main window's print and batch messages. The windows differ
/// only in these points, so one function serves them all.
struct GridMessageRules {
    /// Set as the grid's print title before printing, page set-up and preview (when set).
    std::optional<QString> printTitle;
    /// Whether "Print" shows the print dialog first.
    bool printDialog = true;
    /// Whether the window offers batch save (the history and the dates view do not).
    bool batchSave = true;
    /// What an empty selection does: handed on to the batch operation as an empty batch (which
    /// then answers for itself), dropped when no row is selected, or dropped whenever no report
    /// is in it (group rows only).
    enum class Empty { HandOn, DropWithoutRows, DropWithoutReports };
    Empty empty = Empty::HandOn;
};

class ListActions {
public:
    /// The grid columns of a list view: the column table's set-up for `viewName`
    /// (SetupGridColumns) turned into grid column descriptions (kind, editor, lookup items,
    /// display rule).
    static QList<platform::GridColumn> gridColumns(const QString& viewName,
                                                   const QStringList& userRefTitles);

    /// Save dialog (base name preset), then the grid's export in the format of the chosen
    /// extension (".xls" added when none; an unknown extension writes nothing). The PDF form is
    /// drawn by `printLink` when one is given, else by the grid's own. Returns true when a file
    /// was written.
    static bool SaveList(QWidget* parent, platform::GridView& grid, const QString& baseName,
                         platform::GridPrintLink* printLink = nullptr);

    /// Writes the grid to the temporary folder in the e-mail format of the settings and sends
    /// it: with "LocalMapiSend" on through the user's mail program, else through the send-mail
    /// dialog and the server's mail method. Every outcome is shown in a message box.
    static void EmailList(frame::IScreenHost& main, platform::GridView& grid,
                          const QString& baseName);

    /// The selected rows of the grid (selection order) with their two ids.
    static QList<SelectedRow> selectedRows(const platform::GridView& grid);

    /// The batch as the main window's batch operations take it: (report number, item id) in
    /// ascending report number; empty for a null batch.
    static frame::BatchEntries batchEntries(const SelectionBatch* batch);

    /// A double-click on a report row of `grid` opens that report (UM_OPEN_REPORT with the
    /// row's "g_ReportId"); group rows and rows without an id do nothing.
    static void OpenReportOnDoubleClick(frame::IScreenHost& main, platform::GridView& grid);

    /// Answers the main window's print, page set-up, preview and batch messages (`type`) for
    /// `grid` by `rules`, a batch handed to `batches`; false for any other message, which the
    /// window then handles itself.
    static bool HandleGridMessage(frame::IBatchOperations& batches, platform::GridView& grid,
                                  int type, const GridMessageRules& rules);

    /// The "g_ReportId" of the grid's focused report row; null on a group row or none.
    static QVariant FocusedReportId(const platform::GridView& grid);

    /// Makes the focused report row of `grid` the session's selected report (a window does this
    /// when it is hidden); nothing when no report row has the focus.
    static void RecordFocusedReport(frame::IScreenHost& main, const platform::GridView& grid);
};

} // namespace qd::lists
