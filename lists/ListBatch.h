#pragma once
// Turning the selected rows of a list grid into a selection batch, and the messages a list
// window answers for print, preview, page set-up and batches. No widgets: the window collects
// the selected rows and hands them here.

#include "lists/SelectionBatch.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

namespace qd::lists {

/// One selected row of a list grid, in selection order.
struct SelectedRow {
    bool isGroup = false; ///< a group row (skipped)
    QVariant reportId;    ///< g_ReportId, the item id
    QVariant velRepId;    ///< g_VELRepId, the report number
};

class ListBatch {
public:
    /// Builds the batch of the selection: group rows are skipped, and rows whose two ids are not
    /// integers are skipped too (they cannot name a report). Returns null when `rows` holds no
    /// row at all (nothing selected), else a batch (possibly without items).
    static std::unique_ptr<SelectionBatch> BuildBatch(const QList<SelectedRow>& rows);

    /// Reads a grid value as a 32-bit integer; false when it is null or not an integer.
    static bool toInt32(const QVariant& value, qint32* out);
};

} // namespace qd::lists
