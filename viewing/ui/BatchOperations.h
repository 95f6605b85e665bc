#pragma once
// Batch print, batch e-mail and batch save of a list's selection: each report is fetched into
// its view without being shown, then printed into one job, written for one combined e-mail, or
// saved as a PDF file into the folder chosen once per program run. A batch stops at the first
// report that fails: the error is thrown after the cursor, Busy and the caption are restored
// (and an open print job is ended).

#include "frame/IBatchOperations.h"
#include "viewing/ui/BatchState.h"
#include "viewing/ui/ReportLoader.h"

namespace qd::viewing {

class BatchOperations {
public:
    using Batch = frame::BatchEntries;
    /// What the batch operations ask of the main window: as much as loading a report does.
    using MainRoles = ReportLoader::MainRoles;

    /// One print job on the main window's printer (opened by the PDF view) for the PDF reports
    /// in ascending report number, HTML reports as their own jobs. Nothing for an empty batch.
    static void BatchPrint(MainRoles main, const Batch& batch);

    /// The temporary folder is made; with the local mail program off, the "Use Local Email" box
    /// and nothing else. Otherwise every report is written to a file by its view (into
    /// `state.files`, the views share `state`) and all of them go to the mail program as one
    /// message "Inspection Reports"; when it takes the message, each distinct report gets its
    /// audit row in AltComments.
    static void BatchEmail(MainRoles main, BatchState& state, const Batch& batch);
    /// One report of a batch e-mail: its number joins `state.reportNumbers`, the report is
    /// fetched and written by its view.
    static void BatchEmailItem(MainRoles main, BatchState& state, qint32 reportNumber,
                               qint32 itemId);

    /// Every report saved as PDF by its view into the batch save folder of the views' state
    /// (asked for at the first batch save).
    static void BatchSave(MainRoles main, const Batch& batch);
    static void BatchSaveItem(MainRoles main, qint32 reportNumber, qint32 itemId);
};

} // namespace qd::viewing
