#pragma once
// Batch print, e-mail and save of a list's selection, as the list windows hand it on.

#include <QList>
#include <QPair>

namespace qd::frame {

/// A list's selection batch: (report number, item id) pairs in ascending report number.
using BatchEntries = QList<QPair<qint32, qint32>>;

class IBatchOperations {
public:
    virtual ~IBatchOperations() = default;

    /// Each shows its own errors.
    virtual void BatchPrint(const BatchEntries& batch) = 0;
    virtual void BatchEmail(const BatchEntries& batch) = 0;
    virtual void BatchSave(const BatchEntries& batch) = 0;
};

} // namespace qd::frame
