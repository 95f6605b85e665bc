#pragma once
// The demo stores the server benchmarks run against: made once with the demo generator and
// reused by every later run, because a million-item store takes minutes to make.

#include <QDate>
#include <QString>

namespace qd::bench {

/// Makes sure a demo store with `items` items exists at `path`: an existing file is reused as it
/// is (its item count is not checked here; see globalRowCount), a missing one is generated with
/// seed 1 centred on today, printing progress to stderr. False with *error on failure.
bool ensureDemoStore(const QString& path, int items, QString* error);

/// Rows of the Global table of the store at `path`, or -1 when it cannot be read.
qint64 globalRowCount(const QString& path);

/// The day the store's data is centred on: the latest ReportRec of Global (the generator puts
/// reports on "today"), or an invalid date when it cannot be read. Lets a store made on an
/// earlier day still be queried with the day ranges it was made for.
QDate storeToday(const QString& path);

} // namespace qd::bench
