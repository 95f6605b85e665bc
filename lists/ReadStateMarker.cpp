#include "lists/ReadStateMarker.h"

#include "lists/TodayQuery.h"
#include "session/ReadReportSet.h"

namespace qd::lists {

ReadStateMarker::ReadStateMarker(ReadReportSet* readSet, int userId, Executor executor)
    : m_readSet(readSet)
    , m_userId(userId)
    , m_executor(std::move(executor)) {}

int ReadStateMarker::MarkRead(const QList<SelectedRow>& rows) {
    return mark(rows, true);
}

int ReadStateMarker::MarkUnread(const QList<SelectedRow>& rows) {
    return mark(rows, false);
}

int ReadStateMarker::mark(const QList<SelectedRow>& rows, bool read) {
    const auto batch = ListBatch::BuildBatch(rows);
    if (!batch || !batch->HasItems())
        return 0;
    QList<qint32> numbers;
    SelectionBatch& list = *batch;
    list.OnItem = [&](qint32 report, qint32) { numbers << report; };
    list.Iterate();
    // One statement per slice of numbers; the read-set follows the server only for the slices
    // whose statement went through, so a failed call never leaves rows drawn as read (or
    // unread) that the server does not record as such.
    int sent = 0;
    for (qsizetype first = 0; first < numbers.size(); first += TodayQuery::kStatementBatch) {
        const QList<qint32> slice = numbers.mid(first, TodayQuery::kStatementBatch);
        const QStringList statements = read ? TodayQuery::markReadStatements(m_userId, slice)
                                            : TodayQuery::markUnreadStatements(m_userId, slice);
        for (const QString& sql : statements) {
            m_executor(sql);
            ++sent;
        }
        if (!m_readSet)
            continue;
        for (qint32 report : slice) {
            if (read)
                m_readSet->Add(report);
            else
                m_readSet->Remove(report);
        }
    }
    return sent;
}

} // namespace qd::lists
