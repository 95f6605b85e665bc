#pragma once
// "Mark as Read" and "Mark as Unread" of the recent list: the selected rows reach the server
// table of read reports in statements of at most 20 report numbers, in ascending order, and the
// session read-set follows each statement that succeeded. The statements go through an executor so
// the caller decides the connection (the data module's report store in the program).

#include "lists/ListBatch.h"

#include <QList>
#include <QString>

#include <functional>

namespace qd::session {
class ReadReportSet;
}

namespace qd::lists {

using session::ReadReportSet;

class ReadStateMarker {
public:
    /// Runs one statement; throws on failure (the error reaches the caller unchanged).
    using Executor = std::function<void(const QString& sql)>;

    /// `readSet` (may be null) is not owned and must outlive the marker.
    ReadStateMarker(ReadReportSet* readSet, int userId, Executor executor);

    /// Records the selected data rows' report numbers as read on the server (reports already
    /// read by the user are not inserted again) and adds each slice whose statement succeeded
    /// to the read-set; a failing statement's error reaches the caller, and its numbers and the
    /// later ones stay as they were. Returns the number of statements sent; 0 when no data row
    /// is selected.
    int MarkRead(const QList<SelectedRow>& rows);
    /// Removes the report numbers from the read-set and deletes their read records.
    int MarkUnread(const QList<SelectedRow>& rows);

private:
    int mark(const QList<SelectedRow>& rows, bool read);

    ReadReportSet* m_readSet;
    int m_userId;
    Executor m_executor;
};

} // namespace qd::lists
