/*
 * Reduces selected grid rows to pairs of 32-bit ids: BuildBatch passes both ids of a row through
 * toInt32 and adds the row only when both convert.
 */
#include "lists/ListBatch.h"

#include <limits>

namespace qd::lists {

bool ListBatch::toInt32(const QVariant& value, qint32* out) {
    if (value.isNull() || !value.isValid())
        return false;
    bool ok = false;
    qlonglong n = 0;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Only whole numbers pass: 12.0 becomes 12, while 12.5 is refused rather than rounded.
        if (d != double(qlonglong(d)))
            return false;
        n = qlonglong(d);
        ok = true;
        break;
    }
    default:
        n = value.toLongLong(&ok);
    }
    // The range is tested before narrowing, so 2147483648 is refused instead of wrapping.
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return false;
    *out = qint32(n);
    return true;
}

std::unique_ptr<SelectionBatch> ListBatch::BuildBatch(const QList<SelectedRow>& rows) {
    if (rows.isEmpty())
        return nullptr;
    auto batch = std::make_unique<SelectionBatch>();
    for (const SelectedRow& row : rows) {
        if (row.isGroup)
            continue;
        qint32 item = 0;
        qint32 report = 0;
        if (!toInt32(row.reportId, &item) || !toInt32(row.velRepId, &report))
            continue;
        // The report number goes first, the reverse of the field order in SelectedRow.
        batch->Add(report, item);
    }
    return batch;
}

} // namespace qd::lists
