#include "lists/ReadStateMarker.h"

#include "lists/TodayQuery.h"
#include "lists/TReportsRead.h"

namespace qd::lists {

ReadStateMarker::ReadStateMarker(TReportsRead* readSet, int userId, Executor executor)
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
    TUniqueList& list = *batch;
    list.OnItem = [&](qint32 report, qint32) {
        if (m_readSet) {
            if (read)
                m_readSet->Add(report);
            else
                m_readSet->Remove(report);
        }
        numbers << report;
    };
    list.Iterate();
    const QStringList statements = read ? TodayQuery::markReadStatements(m_userId, numbers)
                                        : TodayQuery::markUnreadStatements(m_userId, numbers);
    for (const QString& sql : statements)
        m_executor(sql);
    return int(statements.size());
}

} // namespace qd::lists
