// Whole stores copied between SQLite files and PostgreSQL databases of a real throwaway cluster:
// a demo store there and back again (counts, checksums and every cell), what lands in
// PostgreSQL read behind the copy's back, refusal of a target that holds rows, numbering after
// the copied keys, and the server filling an empty PostgreSQL store with its demo data.

#include "appserver/migrate/StoreCopy.h"
#include "appserver/demo/DemoStore.h"
#include "appserver/migrate/CopyTable.h"
#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgStore.h"
#include "tests/appserver/pgstore/PgStoreFixture.h"
#include "tests/appserver/server/ServerTestClient.h"
#include "tests/support/AppServerProcess.h"

#include <gtest/gtest.h>

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>

namespace {

using qd::server::copyTables;
using qd::server::PgConnection;
using qd::server::PgResult;
using qd::server::StoreCopy;
using qd::test::PgStoreDatabase;

// The counter is shared by all callers in the process, so two names never collide within a run:
// the first call with "copy" might give qd_copy_0 and the next qd_copy_1, whatever text is passed.
QString uniqueName(const char* what) {
    static QAtomicInt n;
    return QStringLiteral("qd_%1_%2").arg(QLatin1String(what)).arg(n.fetchAndAddRelaxed(1));
}

// One cell as SQLite holds it: its storage class and its bytes.
using Cell = std::pair<int, QByteArray>;
using Rows = std::vector<std::vector<Cell>>;

// Runs one or more statements separated by semicolons and creates the file when it does not exist.
// They are not wrapped in a transaction here, so statements before a failing one stay in effect.
// On failure `error` is set; on success it is left alone.
bool execSqlite(const QString& path, const char* sql, QString* error) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    char* msg = nullptr;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK;
    // msg stays null when the open itself failed, so the text then comes from the connection. It
    // has to be read before the close below.
    if (!ok)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    // Both calls are made on every path: sqlite3_free accepts null, and a connection whose open
    // failed still has to be closed.
    sqlite3_free(msg);
    sqlite3_close(db);
    return ok;
}

// Every row of a table in stored order, every column, as SQLite returns it.
Rows sqliteRows(const QString& path, const std::string& table) {
    Rows out;
    sqlite3* db = nullptr;
    // Read-only, so a wrong path is not turned into a new empty database that would then compare
    // as a store without rows.
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Without an ORDER BY the order would be up to SQLite. The rowid also works for tables that
    // declare no key, and comparing two stores row by row depends on it.
    const std::string sql = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // A failed prepare only records a test failure and leaves st null, so the loop must test it
    // before stepping.
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Cell> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The type is asked for before the value, because reading a number as text converts it
            // in place and the type reported afterwards is undefined.
            const int type = sqlite3_column_type(st, i);
            const char* p = type == SQLITE_BLOB
                                ? static_cast<const char*>(sqlite3_column_blob(st, i))
                                : reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            // SQLite returns a null pointer for an empty blob as well as for NULL. Both become
            // empty bytes here, and only the storage class tells them apart: x'' gives
            // (SQLITE_BLOB, "") and NULL gives (SQLITE_NULL, ""). The length is taken after the
            // text call, so for a number it is the length of its text form.
            row.emplace_back(type, QByteArray(p ? p : "", sqlite3_column_bytes(st, i)));
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// Reads the whole table to count it, which is fine for stores of a few hundred items and keeps the
// count independent of the copy's own figures.
qint64 sqliteCount(const QString& path, const std::string& table) {
    return qint64(sqliteRows(path, table).size());
}

// Gives null after recording a failure that does not stop the test, so callers must check the
// pointer with ASSERT_TRUE before they use it.
std::unique_ptr<PgConnection> connect(const QString& url) {
    QString error;
    auto c = PgConnection::open(url, &error);
    EXPECT_TRUE(c) << qPrintable(error);
    return c;
}

// Returns the first column of the first row. A result without rows gives the marker text, so that
// it cannot pass for an empty value in a comparison.
QByteArray pgValue(PgConnection& c, const char* sql) {
    const PgResult r = c.exec(sql);
    EXPECT_TRUE(r.ok()) << qPrintable(r.error()) << " in " << sql;
    return r.rows() ? r.value(0, 0) : QByteArray("<no row>");
}

// Values a demo store may lack: non-ASCII text, milliseconds, NULLs, an empty and a binary
// blob with every byte value, a real with many digits, rows of a table without a key.
constexpr const char* kAwkwardRows =
    "INSERT INTO AltComments (EntryNo, VELRepId, CatItem, Comment, SupDate, QNSDate) VALUES "
    "(990001, 12, 'Prüfung – Ölstand ✓ 日本', NULL, '2024-02-29 13:45:59.123', "
    "'1999-12-31 23:59:59');"
    "INSERT INTO Documents (EntryNo, ItemId, PolicyNo, Description, LinkNotBlob, UNC, "
    "BinaryDoc, AssetId) VALUES (990001, 'I1', 'P1001', 'empty', 0, NULL, x'', NULL), "
    "(990002, 'I1', 'P1001', 'bytes', 0, '', "
    "x'000102030405060708090a0b0c0d0e0f7f80fffe5c785c0d0a', 0);"
    "INSERT INTO TXBPlantCodes (ASSETINTERNALID, DISCIPLINE, PMT_DOCUMENT) VALUES "
    "('zz-last', 'b', 2), ('AA-after', 'a', 1);"
    // Rows of a table without a key whose sizes leave room on an earlier page for a later row:
    // PostgreSQL puts such a row there unless the copy makes it append.
    "INSERT INTO tackle (VELRepId, Description) VALUES "
    "(1, replace(hex(zeroblob(950)), '0', 'a')), (2, replace(hex(zeroblob(950)), '0', 'b')), "
    "(3, replace(hex(zeroblob(950)), '0', 'c')), (4, replace(hex(zeroblob(750)), '0', 'd')), "
    "(5, replace(hex(zeroblob(950)), '0', 'e')), (6, replace(hex(zeroblob(950)), '0', 'f')), "
    "(7, replace(hex(zeroblob(950)), '0', 'g')), (8, replace(hex(zeroblob(950)), '0', 'h')), "
    "(9, replace(hex(zeroblob(300)), '0', 'i'));"
    "INSERT INTO EmailLog (EntryNo, SentWhen, Subject) VALUES (4242, '2024-05-06 07:08:09', "
    "'Bericht Nr. 5 – fällig');"
    "INSERT INTO FernAudit (EntryNo, ChangedWhen, UserId, Action) VALUES (777, "
    "'2024-05-06 07:08:09.500', 3, 'Move');";

// Builds one demo store for the whole suite and shares it as the source of the copies. Tests must
// not write to it: those that need a changed source copy it first. PostgreSQL databases belong to
// a single test and live in m_dbs until its fixture object is destroyed.
class StoreCopyTest : public ::testing::Test {
protected:
    // Failure is stored in s_made and s_error instead of being asserted here, and SetUp then
    // reports it in every test. The awkward rows are added only once the demo store exists. The
    // fixed seed keeps the generator's input the same from run to run.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        s_demo = s_dir->filePath(QStringLiteral("demo.sqlite"));
        qd::server::DemoOptions o;
        o.items = 300;
        o.seed = 7;
        QString error;
        s_made = qd::server::generateDemoStore(s_demo, o, &error) &&
                 execSqlite(s_demo, kAwkwardRows, &error);
        s_error = error;
    }
    // Removes the folder with the demo store and all files the tests made through fileIn.
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override { ASSERT_TRUE(s_made) << qPrintable(s_error); }

    // Each call adds another database and keeps the earlier ones, so a test may ask for several. A
    // failed create is recorded, yet a URL is still returned.
    QString newDatabase() {
        QString error;
        m_dbs.emplace_back(std::make_unique<PgStoreDatabase>());
        EXPECT_TRUE(m_dbs.back()->create(uniqueName("copy"), &error)) << qPrintable(error);
        return m_dbs.back()->url();
    }
    // Refers to the database created last, so newDatabase must have been called before; with none,
    // back() would be called on an empty vector.
    QString adminUrl() const { return m_dbs.back()->adminUrl(); }

    // The folder is shared by the suite, so a file name used twice finds the earlier file unless
    // that is removed first.
    static QString fileIn(const char* name) { return s_dir->filePath(QLatin1String(name)); }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_demo, s_error;
    static bool s_made;
    std::vector<std::unique_ptr<PgStoreDatabase>> m_dbs;
};

std::unique_ptr<QTemporaryDir> StoreCopyTest::s_dir;
QString StoreCopyTest::s_demo, StoreCopyTest::s_error;
bool StoreCopyTest::s_made = false;

// Guards against a table or column added to the schema but not to the copy's list. The maps sort
// by table name, so the order of tables does not matter here, but the order of columns within a
// table does.
TEST(CopyTables, MatchTheSqliteSchemaTableForTableAndColumnForColumn) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    std::string error;
    ASSERT_TRUE(qd::server::createSchema(db, &error)) << error;
    std::map<std::string, std::vector<std::string>> schema;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                       "WHERE m.type = 'table' ORDER BY m.name, p.cid",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        schema[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))].push_back(
            reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::map<std::string, std::vector<std::string>> copied;
    for (const auto& t : copyTables()) {
        for (const auto& c : t.columns)
            copied[t.name].push_back(c.name);
    }
    EXPECT_EQ(copied, schema);
}

// A date is read to microseconds and written back in one fixed form: a space between date and
// time, midnight when no time was given, and three decimals only when the fraction is not zero. So
// "2031-07-04T08:09:10.5" comes back as "2031-07-04 08:09:10.500", and a trailing ".000"
// disappears.
TEST(CopyTables, StoreDatesReadAndWriteBack) {
    struct Case {
        const char* text;
        const char* written; // what a copy writes for it
    };
    const Case cases[] = {
        {"2024-02-29 13:45:59.123", "2024-02-29 13:45:59.123"},
        {"1999-12-31 23:59:59", "1999-12-31 23:59:59"},
        {"2000-01-01 00:00:00", "2000-01-01 00:00:00"},
        {"1899-12-30 00:00:00", "1899-12-30 00:00:00"},
        {"2031-07-04", "2031-07-04 00:00:00"},
        {"2031-07-04T08:09:10.5", "2031-07-04 08:09:10.500"},
        {"2031-07-04 08:09:10.000", "2031-07-04 08:09:10"},
    };
    for (const Case& c : cases) {
        qint64 micros = 0;
        ASSERT_TRUE(qd::server::parseStoreDate(c.text, &micros)) << c.text;
        EXPECT_EQ(qd::server::storeDateText(micros), QByteArray(c.written)) << c.text;
    }
    // In turn: no text, a day-first date, a month 13, an hour without minutes, and a valid date
    // followed by one extra character. The last shows that the whole text must match, not just its
    // beginning.
    qint64 ignored = 0;
    for (const char* bad : {"", "31/12/2024", "2024-13-01", "2024-01-01 10", "2024-01-01x"})
        EXPECT_FALSE(qd::server::parseStoreDate(bad, &ignored)) << bad;
}

// Copies SQLite to PostgreSQL and that to a new SQLite file, then compares at three levels: the
// copy's own counts and checksums, every cell of the two SQLite files, and selected values queried
// from PostgreSQL directly. The last is needed because an error made the same way in both
// directions would cancel out in the round trip.
TEST_F(StoreCopyTest, DemoStoreGoesToPostgresAndBackUnchanged) {
    const QString url = newDatabase();
    StoreCopy::Result in, out;
    QString error;
    ASSERT_TRUE(StoreCopy::run(s_demo, url, &in, &error)) << qPrintable(error);
    const QString back = fileIn("back.sqlite");
    ASSERT_TRUE(StoreCopy::run(url, back, &out, &error)) << qPrintable(error);

    // The loop below pairs results with tables by index, so the sizes must agree before anything
    // is indexed.
    ASSERT_EQ(in.tables.size(), copyTables().size());
    ASSERT_EQ(out.tables.size(), copyTables().size());
    std::set<std::string> filled;
    for (size_t i = 0; i < copyTables().size(); ++i) {
        const std::string& name = copyTables()[i].name;
        SCOPED_TRACE(name);
        EXPECT_TRUE(in.tables[i].same()) << qPrintable(StoreCopy::describe(in.tables[i]));
        EXPECT_TRUE(out.tables[i].same()) << qPrintable(StoreCopy::describe(out.tables[i]));
        // The same checksum at every step: the one made from PostgreSQL's rows is the SQLite
        // store's.
        EXPECT_EQ(out.tables[i].sourceChecksum, in.tables[i].sourceChecksum);
        EXPECT_EQ(in.tables[i].sourceRows, sqliteCount(s_demo, name));
        if (in.tables[i].sourceRows > 0)
            filled.insert(name);
        // Every cell of every row, with its storage class.
        const Rows before = sqliteRows(s_demo, name), after = sqliteRows(back, name);
        // Must stop the test on a mismatch, since the next loop indexes both lists with the same
        // row number.
        ASSERT_EQ(after.size(), before.size());
        for (size_t r = 0; r < before.size(); ++r)
            ASSERT_EQ(after[r], before[r]) << "row " << r;
    }
    // Two empty tables compare as equal, so a demo store that lost its rows would let the loop
    // above pass without proving anything.
    for (const char* t : {"Global", "ReportBodyData", "Documents", "Users", "UserCredentials",
                          "FernAssets", "FernLocations", "Location", "TXBPlantCodes"})
        EXPECT_TRUE(filled.count(t)) << t << " is empty in the demo store: nothing was shown";

    // What PostgreSQL holds, read without the copy's code.
    auto pg = connect(adminUrl());
    ASSERT_TRUE(pg);
    // In SQL, joining with || gives NULL as soon as one part is NULL, so the missing Comment is
    // tested with IS NULL instead of being joined itself. Milliseconds must survive on one date,
    // and none may appear on the other.
    EXPECT_EQ(
        pgValue(*pg, "SELECT CatItem || '|' || SupDate::text || '|' || QNSDate::text || "
                     "'|' || (Comment IS NULL)::text FROM qd.AltComments WHERE EntryNo = "
                     "990001"),
        QByteArray("Prüfung – Ölstand ✓ 日本|2024-02-29 13:45:59.123|1999-12-31 23:59:59|true"));
    // Tells empty from NULL in both columns. Row 990001 has an empty blob and a NULL UNC, which
    // gives ":null"; row 990002 has its bytes and an empty UNC, which gives the hex digits
    // followed by a bare colon.
    EXPECT_EQ(pgValue(*pg, "SELECT string_agg(coalesce(encode(BinaryDoc, 'hex'), 'null') || ':' "
                           "|| coalesce(UNC, 'null'), ',' ORDER BY EntryNo) FROM qd.Documents "
                           "WHERE EntryNo >= 990001"),
              QByteArray(":null,000102030405060708090a0b0c0d0e0f7f80fffe5c785c0d0a:"));
    // The ctid is a row's physical place in the table. The inner query takes the last two rows and
    // the outer one puts them back in ascending order. The values were chosen so that sorting by
    // name would put AA-after first, and so could not give the expected result.
    EXPECT_EQ(pgValue(*pg, "SELECT string_agg(ASSETINTERNALID, ',' ORDER BY ctid) FROM "
                           "(SELECT ctid, ASSETINTERNALID FROM qd.TXBPlantCodes ORDER BY ctid "
                           "DESC LIMIT 2) x"),
              QByteArray("zz-last,AA-after"))
        << "a table without a key keeps its rows' order";
    // Report documents byte for byte.
    EXPECT_EQ(pgValue(*pg, "SELECT md5(string_agg(md5(coalesce(PDFData, '')) || "
                           "md5(coalesce(theHTML, '')), '' ORDER BY BodyId)) FROM "
                           "qd.ReportBodyData"),
              [&] {
                  // Rebuilds PostgreSQL's expression from the source store: the hex digests of the
                  // two document columns are joined row by row and hashed again. toHex matters
                  // because md5() returns hex text, not raw bytes. NULL and empty hash alike on
                  // both sides, through coalesce there and the empty bytes of a NULL cell here.
                  QByteArray all;
                  for (const auto& row : sqliteRows(s_demo, "ReportBodyData")) {
                      all +=
                          QCryptographicHash::hash(row[1].second, QCryptographicHash::Md5).toHex();
                      all +=
                          QCryptographicHash::hash(row[2].second, QCryptographicHash::Md5).toHex();
                  }
                  return QCryptographicHash::hash(all, QCryptographicHash::Md5).toHex();
              }());
}

// Checks the refusal for both kinds of target. The PostgreSQL half goes through the migrate
// command to see its exit code and messages, the SQLite half calls StoreCopy directly.
TEST_F(StoreCopyTest, TargetWithRowsIsRefusedAndLeftAsItWas) {
    // Into PostgreSQL, through the command: one row of a late table is enough.
    const QString url = newDatabase();
    auto pg = connect(adminUrl());
    ASSERT_TRUE(pg);
    StoreCopy::Result ignored;
    QString error;
    // Opened as a store first, so that qd.FernAudit is there for the insert.
    ASSERT_TRUE(qd::server::openPostgresStore(url, &error)) << qPrintable(error);
    ASSERT_TRUE(pg->run("INSERT INTO qd.FernAudit (ChangedWhen, UserId, Action) VALUES "
                        "('2024-01-01', 1, 'Move')",
                        &error))
        << qPrintable(error);

    QProcess p;
    p.start(
        qd::test::AppServerProcess::executable(),
        {QStringLiteral("migrate"), QStringLiteral("--from"), s_demo, QStringLiteral("--to"), url});
    // Waits up to two minutes; the output and the exit code are read only after the process has
    // ended.
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 1) << qPrintable(err);
    EXPECT_TRUE(err.contains(QLatin1String("not empty"))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QLatin1String("FernAudit"))) << qPrintable(err);
    EXPECT_TRUE(err.contains(QLatin1String("nothing was written"))) << qPrintable(err);
    // The command was given the target's URL, and the login password must not turn up in either
    // output stream.
    EXPECT_FALSE(err.contains(PgStoreDatabase::loginPassword())) << qPrintable(err);
    EXPECT_FALSE(
        QString::fromUtf8(p.readAllStandardOutput()).contains(PgStoreDatabase::loginPassword()));
    // The sum is 1 only if reports and users are still empty and the audit row is the one inserted
    // above. A single copied row in any of the three tables would raise it.
    EXPECT_EQ(pgValue(*pg, "SELECT (SELECT count(*) FROM qd.Global) + (SELECT count(*) FROM "
                           "qd.Users) + (SELECT count(*) FROM qd.FernAudit)"),
              QByteArray("1"));

    // Into SQLite: a store with one row keeps exactly its content.
    const QString target = fileIn("one-row.sqlite");
    // Holds just one of the store's tables, so the check for rows has to cope with a target that
    // lacks the others.
    ASSERT_TRUE(execSqlite(target,
                           "CREATE TABLE StatusStrings (GroupCode INTEGER, StatusStr TEXT); "
                           "INSERT INTO StatusStrings VALUES (1, 'kept')",
                           &error))
        << qPrintable(error);
    // The file is compared byte for byte, so even a table added to it without rows would count as
    // a change.
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    EXPECT_FALSE(StoreCopy::run(s_demo, target, &ignored, &error));
    EXPECT_TRUE(error.contains(QLatin1String("StatusStrings has rows"))) << qPrintable(error);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "the refused store was changed";
}

TEST_F(StoreCopyTest, CopyThatFailsHalfWayLeavesNothingBehind) {
    // A store whose last rows the target cannot take: rows of earlier tables went in first.
    struct Case {
        const char* name;
        const char* badRow;
        bool intoPostgres;
        const char* message; // part of the error
    };
    // The bytes c3 28 are not UTF-8, because c3 must be followed by a continuation byte and 28 is
    // none; this case goes into PostgreSQL. The second case goes into a new SQLite file, where the
    // copy itself has to reject the date. Both bad rows sit in FernAudit, so rows of tables before
    // it have already been written.
    const Case cases[] = {
        {"text that is not UTF-8",
         "INSERT INTO FernAudit (EntryNo, ChangedWhen, UserId, Action) VALUES (999999, "
         "'2024-01-01 00:00:00', 1, CAST(x'c328' AS TEXT))",
         true, "FernAudit"},
        {"a date that is no date",
         "INSERT INTO FernAudit (EntryNo, ChangedWhen, UserId, Action) VALUES (999999, "
         "'yesterday', 1, 'Move')",
         false, "'yesterday' is not a date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = fileIn("bad-source.sqlite");
        // Both cases use the same source file. Left in place, the first case's store would have
        // rows and the copy on the next step would be refused.
        QFile::remove(source);
        StoreCopy::Result ignored;
        QString error;
        ASSERT_TRUE(StoreCopy::run(s_demo, source, &ignored, &error)) << qPrintable(error);
        ASSERT_TRUE(execSqlite(source, c.badRow, &error)) << qPrintable(error);
        const QString target = c.intoPostgres ? newDatabase() : fileIn("never.sqlite");
        EXPECT_FALSE(StoreCopy::run(source, target, &ignored, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << qPrintable(error);
        bool empty = false;
        // For the SQLite case the target does not exist at this point. isEmpty must then succeed,
        // report it as empty and not create the file, since the check below expects it to be
        // absent.
        ASSERT_TRUE(StoreCopy::isEmpty(target, &empty, &error)) << qPrintable(error);
        EXPECT_TRUE(empty) << "rows of the failed copy stayed";
        if (!c.intoPostgres) {
            EXPECT_FALSE(QFile::exists(target)) << "the new file stayed";
        }
    }
}

// The copy writes explicit key values, which do not by themselves move a database's numbering on.
// Without a further step, the first row inserted afterwards could get a key that is already taken.
TEST_F(StoreCopyTest, NumberingContinuesAfterTheCopiedKeys) {
    const QString url = newDatabase();
    StoreCopy::Result in;
    QString error;
    ASSERT_TRUE(StoreCopy::run(s_demo, url, &in, &error)) << qPrintable(error);
    auto pg = connect(url);
    ASSERT_TRUE(pg);
    // SET LOCAL lasts only until the transaction ends, so it has to come after BEGIN, and all
    // inserts below run as that role inside the same transaction.
    ASSERT_TRUE(pg->run("BEGIN", &error) && pg->run("SET LOCAL ROLE qd_trusted", &error))
        << qPrintable(error);
    struct Case {
        const char* table;
        const char* key;
        const char* insert; // leaves the key out
    };
    const Case cases[] = {
        {"AltComments", "EntryNo", "INSERT INTO qd.AltComments (VELRepId) VALUES (1)"},
        {"EmailLog", "EntryNo", "INSERT INTO qd.EmailLog (Subject) VALUES ('x')"},
        {"Global", "ReportId", "INSERT INTO qd.Global (PolNo) VALUES ('P1001')"},
        {"FernAudit", "EntryNo",
         "INSERT INTO qd.FernAudit (ChangedWhen, UserId, Action) VALUES ('2024-01-01', 1, 'x')"},
        {"FernAssets", "AssetInternalId",
         "INSERT INTO qd.FernAssets (LocationInternalId) VALUES (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        // Read before the insert, which then must return exactly one more. If 990001, added to
        // AltComments with the awkward rows, is its highest key, the new row gets 990002.
        const QByteArray max =
            pgValue(*pg, QStringLiteral("SELECT max(%1) FROM qd.%2").arg(c.key, c.table).toUtf8());
        ASSERT_GT(max.toLongLong(), 0) << "no copied key to continue after";
        const PgResult r =
            pg->exec(QString::fromLatin1(c.insert) + QStringLiteral(" RETURNING %1").arg(c.key));
        ASSERT_TRUE(r.ok()) << qPrintable(r.error());
        EXPECT_EQ(r.value(0, 0).toLongLong(), max.toLongLong() + 1);
    }
    // Takes back the inserted rows and the role together.
    pg->exec("ROLLBACK");
}

// Starts the real server on an empty PostgreSQL store, then a second one on the same store. The
// first start must fill it so that a demo account can log in; the second must leave its rows
// alone.
TEST_F(StoreCopyTest, ServerFillsAnEmptyPostgresStoreWithTheDemoAndAnswersALogin) {
    if (!qd::test::AppServerProcess::available())
        GTEST_SKIP() << "no application server";
    const QString url = newDatabase();
    qd::test::AppServerProcess server;
    qd::test::AppServerProcess::Options o;
    o.demoItems = 60;
    o.storeUrl = url;
    QString error;
    ASSERT_TRUE(server.start(o, &error)) << qPrintable(error);
    const qd::server::DemoAccount account = qd::server::demoAccounts().first();
    ServerTestClient client(server.httpPort(), server.httpsPort(), server.certificatePath(), true);
    const CallResult r = client.login(account.name, account.password);
    EXPECT_TRUE(r.response.ok) << qPrintable(r.response.errorMessage);
    EXPECT_EQ(r.response.rowCount(), 1);
    // The demo went through a file of the data folder, which is gone again.
    EXPECT_EQ(QDir(server.dataDir()).entryList({QStringLiteral("*.sqlite*")}), QStringList());
    auto pg = connect(adminUrl());
    ASSERT_TRUE(pg);
    EXPECT_GT(pgValue(*pg, "SELECT count(*) FROM qd.Global").toLongLong(), 50);
    // The first server has to be down before the second one is started on the same store.
    EXPECT_TRUE(server.stop());

    // A store with rows is served as it is: no second demo on the next start.
    const QByteArray reports = pgValue(*pg, "SELECT count(*) FROM qd.Global");
    qd::test::AppServerProcess again;
    // A different size from the first start, so that a second demo, whether added to the rows or
    // replacing them, would be likely to change the number of reports.
    o.demoItems = 200;
    ASSERT_TRUE(again.start(o, &error)) << qPrintable(error);
    EXPECT_EQ(pgValue(*pg, "SELECT count(*) FROM qd.Global"), reports);
    EXPECT_TRUE(again.stop());
}

} // namespace
