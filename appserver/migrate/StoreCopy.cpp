/*
 * Copies one store into another in a single pass and checks the result by reading it back. run()
 * opens both ends, refuses a target that holds rows, then sends each source row through a
 * TableDigest and into the target. After finishWrite() it reads the target's tables through fresh
 * digests, still inside the open transaction, and commits only if counts and checksums agree.
 * isEmpty() and checksums() use the same kind of ends to look at one store without copying.
 */
#include "appserver/migrate/StoreCopy.h"

#include "appserver/migrate/PgStoreEnd.h"
#include "appserver/migrate/StoreEnd.h"
#include "appserver/migrate/TableDigest.h"

#include <QElapsedTimer>

namespace qd::server {

namespace {

// A big table reports its progress every this many rows.
constexpr qint64 kProgressRows = 200000;

} // namespace

// Both times are printed with one decimal, so 2.34 seconds reads "2.3 s".
QString StoreCopy::describe(const Table& t) {
    return QStringLiteral("%1: %2 rows, checksum %3 %4 %5 (target %6 rows), copy %7 s, check %8 s")
        .arg(t.name)
        .arg(t.sourceRows)
        .arg(QString::fromLatin1(t.sourceChecksum),
             t.same() ? QStringLiteral("=") : QStringLiteral("DIFFERS FROM"),
             QString::fromLatin1(t.targetChecksum))
        .arg(t.targetRows)
        .arg(t.copySeconds, 0, 'f', 1)
        .arg(t.checkSeconds, 0, 'f', 1);
}

bool StoreCopy::isEmpty(const QString& location, bool* empty, QString* error) {
    // Opened as a target because a missing file is then an empty store and not an error. The file
    // is not created by this, as that is left to beginWrite().
    const std::unique_ptr<StoreEnd> end = StoreEnd::open(location, true, error);
    if (!end)
        return false;
    QString table;
    if (!end->firstTableWithRows(&table, error))
        return false;
    *empty = table.isEmpty();
    return true;
}

bool StoreCopy::checksums(const QString& location, std::vector<Table>* tables, QString* error,
                          const QString& pgSnapshot) {
    tables->clear();
    std::unique_ptr<StoreEnd> store;
    // With a snapshot name the location is taken as a PostgreSQL one whatever its form, and the
    // name is handed over before beginRead().
    if (pgSnapshot.isEmpty()) {
        store = StoreEnd::open(location, false, error);
    } else if (std::unique_ptr<PgStoreEnd> pg = PgStoreEnd::open(location, error)) {
        pg->readSnapshot(pgSnapshot);
        store = std::move(pg);
    }
    if (!store || !store->beginRead(error))
        return false;
    for (const CopyTable& t : copyTables()) {
        TableDigest digest(t);
        if (!store->read(
                t,
                [&](const CopyRow& row) {
                    digest.add(row);
                    return true;
                },
                error))
            return false;
        Table out;
        out.name = QString::fromStdString(t.name);
        out.sourceRows = digest.rows();
        out.sourceChecksum = digest.checksum();
        tables->push_back(out);
    }
    return true;
}

bool StoreCopy::run(const QString& from, const QString& to, Result* result, QString* error,
                    const Lines& tableLines, const Lines& progressLines) {
    QElapsedTimer total;
    total.start();
    *result = {};
    const std::unique_ptr<StoreEnd> source = StoreEnd::open(from, false, error);
    if (!source)
        return false;
    const std::unique_ptr<StoreEnd> target = StoreEnd::open(to, true, error);
    if (!target)
        return false;

    QString full;
    if (!target->firstTableWithRows(&full, error))
        return false;
    if (!full.isEmpty()) {
        *error = QStringLiteral("the target %1 is not empty (table %2 has rows): a store is only "
                                "copied into an empty one; nothing was written")
                     .arg(target->describe(), full);
        return false;
    }

    // From here on every failure goes through this, so that the target is rolled back before run()
    // returns. The returns above need none, because nothing had been begun.
    auto fail = [&](const QString& why) {
        target->rollback();
        *error = why;
        return false;
    };
    QString why;
    if (!source->beginRead(&why))
        return fail(QStringLiteral("reading %1: %2").arg(source->describe(), why));
    if (!target->beginWrite(&why))
        return fail(QStringLiteral("writing %1: %2").arg(target->describe(), why));

    for (const CopyTable& t : copyTables()) {
        Table out;
        out.name = QString::fromStdString(t.name);
        QElapsedTimer timer;
        timer.start();
        TableDigest digest(t);
        if (!target->beginTable(t, &why))
            return fail(why);
        // SqliteStoreEnd::read() leaves the error text alone when the callback stops it, so why
        // still holds addRow()'s message.
        bool written = true;
        const bool read = source->read(
            t,
            [&](const CopyRow& row) {
                // Hashed as read from the source, before the target has touched it, so a value the
                // target changes shows up in the check.
                digest.add(row);
                if (!target->addRow(row, &why)) {
                    written = false;
                    return false;
                }
                // A table of 450000 rows reports twice, at 200000 and at 400000.
                if (progressLines && digest.rows() % kProgressRows == 0) {
                    progressLines(QStringLiteral("%1: %2 rows copied (%3 s)")
                                      .arg(out.name)
                                      .arg(digest.rows())
                                      .arg(double(timer.elapsed()) / 1000, 0, 'f', 1));
                }
                return true;
            },
            &why);
        if (!read || !written)
            return fail(why);
        if (!target->endTable(&why))
            return fail(why);
        out.sourceRows = digest.rows();
        out.sourceChecksum = digest.checksum();
        out.copySeconds = double(timer.elapsed()) / 1000;
        result->tables.push_back(out);
    }
    QElapsedTimer finish;
    finish.start();
    if (!target->finishWrite(&why))
        return fail(QStringLiteral("writing %1: %2").arg(target->describe(), why));
    result->finishSeconds = double(finish.elapsed()) / 1000;

    // Read back what the target now holds, inside its transaction, and compare.
    bool same = true;
    for (size_t i = 0; i < copyTables().size(); ++i) {
        const CopyTable& t = copyTables()[i];
        // The first loop appended one entry per table in this same order, so the index matches.
        Table& out = result->tables[i];
        QElapsedTimer timer;
        timer.start();
        TableDigest digest(t);
        if (!target->read(
                t,
                [&](const CopyRow& row) {
                    digest.add(row);
                    return true;
                },
                &why))
            return fail(why);
        out.targetRows = digest.rows();
        out.targetChecksum = digest.checksum();
        out.checkSeconds = double(timer.elapsed()) / 1000;
        // A mismatch does not end the loop: the remaining tables are still read, so that the
        // caller gets figures and a line for each.
        same = same && out.same();
        if (tableLines)
            tableLines(describe(out));
    }
    if (!same)
        return fail(QStringLiteral("the copy in %1 differs from %2; nothing was written")
                        .arg(target->describe(), source->describe()));
    // Reached only when all tables are equal; a failed commit is rolled back like the failures
    // before it.
    if (!target->commit(&why))
        return fail(QStringLiteral("writing %1: %2").arg(target->describe(), why));
    result->seconds = double(total.elapsed()) / 1000;
    return true;
}

} // namespace qd::server
