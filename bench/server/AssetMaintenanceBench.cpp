// The asset system's two save methods as the server runs them for a session (one transaction,
// checks, audit rows), against the same writes written by hand for SQLite and run by the
// sqlite3 shell would run them, on the same file with the store's write settings (WAL,
// synchronous NORMAL).
//
// Usage: qd-bench-asset-maintenance [--data-dir DIR] [--rounds N]
// The register (10,000 assets at 200 locations) is made once in DIR and copied for each run.

#include "appserver/server/AssetMaintenanceMethods.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Store.h"
#include "bench/server/Baseline.h"
#include "bench/server/BenchStats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace qd;
using protocol::FieldType;
using protocol::Param;
using protocol::Request;

namespace {

// Builds the register under a ".part" name and renames it as the last step, so a file under the
// final name has its schema and all rows. A file already there is accepted as it stands, without
// looking inside, so after a change to the fill the old register must be deleted by hand.
bool makeRegister(const QString& path, QString* error) {
    if (QFile::exists(path))
        return true;
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path + ".part").constData(), &db) != SQLITE_OK)
        return false;
    std::string why;
    // Integer division puts ten locations on each policy: locations 1 to 10 get P00000 and
    // CP00000, location 11 gets P00001. Assets spread by 1 + i % 200, fifty to a location, so
    // asset 1 lands at location 2 and asset 200 at location 1. The update run relies on that last
    // case. With journal and sync off the fill cannot be rolled back, which matters little for a
    // ".part" file that is renamed only on success.
    const char* fill =
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
        "INSERT INTO TXBPlantCodes VALUES ('101', 'Pressure Item', 'AIR', 'RECEIVER', "
        "'000024', '12', 1, '1');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
        "INSERT INTO FernLocations SELECT i, printf('P%05d', (i - 1) / 10), 'Client', "
        "'Site ' || i, i || ' High Street', '', 'Town', '', 'AB1 2CD', '', '', '', "
        "printf('CP%05d', (i - 1) / 10), (i - 1) / 10 FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO FernAssets (AssetInternalId, LocationInternalId, VELItemNumber, "
        "ItemDescription, VELPlantCodePart1, VELPlantCodePart2, ItemCount, PNACount, Deleted) "
        "SELECT i, 1 + i % 200, printf('L%06d', i), 'Air Receiver ' || i, 'AIR', 'RECEIVER', 1, "
        "0, 0 FROM n;"
        "COMMIT;";
    // The fill runs only if the schema was made, since it inserts into the schema's tables.
    bool ok = server::createSchema(db, &why) &&
              sqlite3_exec(db, fill, nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok && error)
        *error = why.empty() ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromStdString(why);
    // WAL mode is stored in the database file, so the register and its copies keep it. Closing the
    // last connection folds the log back into the main file, which lets the rename below, and
    // later the plain file copy, move one file and lose nothing.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok && QFile::rename(path + ".part", path);
}

// The values both save calls send. The two hand-written scripts in main spell out the same values
// as SQL literals, so a change here has to be repeated there or the two sides no longer write the
// same row.
QList<Param> fields() {
    const QDateTime next(QDate(2027, 3, 1), QTime(0, 0));
    QList<Param> p;
    for (const char* t :
         {"VELItemNumber", "ItemDescription", "VELPlantCodePart1", "VELPlantCodePart2",
          "Manufacturer", "SerialNumber", "ManufactureDate", "StatutoryThoroughFrequency",
          "StatutoryInterimFrequency", "PlanFrequency", "PlanInterimFrequency"})
        p << Param::text(QLatin1String(t), QString());
    // These indexes count from zero through the name list above: 1 is ItemDescription, 6
    // ManufactureDate, 7 StatutoryThoroughFrequency, 9 PlanFrequency. A name added or moved in
    // that list shifts them. Entries 0, 8 and 10 stay empty, and the scripts write NULL for the
    // two interim frequencies.
    p[1].value = QStringLiteral("Air receiver, bay 4");
    p[2].value = QStringLiteral("AIR");
    p[3].value = QStringLiteral("RECEIVER");
    p[4].value = QStringLiteral("Hydrovane");
    p[5].value = QStringLiteral("SN-4411");
    // Sent as day-first text; the hand-written scripts store the same day as '2011-06-14
    // 00:00:00'.
    p[6].value = QStringLiteral("14/06/2011");
    p[7].value = QStringLiteral("24");
    p[9].value = QStringLiteral("12");
    // Only NextDate carries a value. The others hold an invalid QVariant, which is a null, in line
    // with the NULLs the scripts write for the two statutory next dates.
    for (const char* d :
         {"ExamDate", "NextDate", "StatutoryThoroughExamDate", "StatutoryInterimExamDate",
          "StatutoryThoroughNextDate", "StatutoryInterimNextDate"})
        p << Param{QLatin1String(d), FieldType::DateTime,
                   QLatin1String(d) == QLatin1String("NextDate") ? QVariant(next) : QVariant()};
    for (const char* t : {"ItemUserField1", "ItemUserField2", "ItemUserField3", "ItemUserField4",
                          "ItemUserField5", "MobileItem", "SafeLimit1", "SafeLimit2",
                          "SituationDetail", "WrittenSchemeNumber", "WrittenSchemeSize"})
        p << Param::text(QLatin1String(t), QStringLiteral("1"));
    p << Param{QStringLiteral("LastExamDate"), FieldType::DateTime, QVariant()};
    // DefectClassAtLastExam and HoldingSurveyor are sent here, but neither hand-written script has
    // a column for them.
    for (const char* t : {"ActualSize", "DefectClassAtLastExam", "ElectronicWrittenScheme",
                          "FluidCode", "HoldingSurveyor", "ItemComments"})
        p << Param::text(QLatin1String(t), QStringLiteral("1"));
    p << Param::integer(QStringLiteral("ItemCount"), 1);
    for (const char* t : {"ItemGroup", "Model", "NextInspectionSurveyor"})
        p << Param::text(QLatin1String(t), QStringLiteral("x"));
    p << Param{QStringLiteral("NextNDTDate"), FieldType::DateTime, QVariant()};
    return p;
}

// Leading parameters shared by both calls. UserId is -1 here, while the session handed over beside
// the request has user 1, the id used in the hand-written audit rows.
QList<Param> head() {
    return {Param::text("Token", "t"), Param::integer("UserId", -1),
            Param::text("DistrictNo", "QDOC"), Param::boolean("SubcontractorFlag", false)};
}

Request method(QList<Param> params) {
    Request r;
    r.kind = Request::Kind::Method;
    r.params = std::move(params);
    return r;
}

// The hand-written script run as the sqlite3 shell runs it (sqlite3_exec: parse, step, next
// statement), on its own connection with the store's write settings; median wall ms per round.
// In-process, because the shell's timer shows whole milliseconds and these writes take less.
double handMedianMs(const QString& path, const QString& roundScript, int rounds) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return 0;
    // Unlike WAL mode, the synchronous setting belongs to the connection and is not kept in the
    // file, so it must be set again after each open.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                 nullptr);
    const QByteArray script = roundScript.toUtf8();
    std::vector<double> ms;
    // Runs rounds + 1 times: with 25 rounds the script executes 26 times and 25 times are kept.
    for (int i = 0; i <= rounds; ++i) {
        bench::Stopwatch w;
        char* error = nullptr;
        if (sqlite3_exec(db, script.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "hand-written script failed: %s\n", error);
            // sqlite3_exec allocates the message, and the caller has to release it with
            // sqlite3_free.
            sqlite3_free(error);
        }
        if (i > 0) // the first round warms up
            ms.push_back(w.wallMs());
    }
    sqlite3_close(db);
    return bench::median(ms);
}

} // namespace

int main(int argc, char** argv) {
    // The server's store runs in this process: set it up as qd-appserver sets itself up.
    bench::prepareAsServer();
    QCoreApplication app(argc, argv);
    QCommandLineParser cl;
    cl.addHelpOption();
    const QCommandLineOption dirOpt("data-dir", "Folder of the register.", "DIR",
                                    "/work/bench-data/asset-maintenance");
    const QCommandLineOption roundsOpt("rounds", "Timed runs per write.", "N", "25");
    cl.addOptions({dirOpt, roundsOpt});
    cl.process(app);
    const int rounds = cl.value(roundsOpt).toInt();
    QDir().mkpath(cl.value(dirOpt));
    const QDir dir(cl.value(dirOpt));
    const QString master = dir.filePath(QStringLiteral("register-10000.sqlite"));
    QString why;
    if (!makeRegister(master, &why)) {
        std::fprintf(stderr, "cannot make %s: %s\n", qPrintable(master), qPrintable(why));
        return 1;
    }
    const QString serverCopy = dir.filePath(QStringLiteral("run-server.sqlite"));
    const QString shellCopy = dir.filePath(QStringLiteral("run-shell.sqlite"));
    // Each side gets its own copy, so both start from the same 10,000 assets. Old files must go
    // first: QFile::copy does not overwrite, and a leftover "-wal" from an interrupted run would
    // not belong to the new copy.
    for (const QString& f : {serverCopy, shellCopy}) {
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(f + suffix);
        QFile::copy(master, f);
    }

    server::Session customer;
    customer.userId = 1;
    customer.userName = QStringLiteral("bench");
    auto scope = std::make_shared<server::RowScope>();
    scope->userId = 1;
    // The one policy in scope covers locations 1 to 10 of the fill. Both writes stay inside it, as
    // they touch location 1 only.
    scope->policies.insert(server::RowScope::policyKey("P00000"));
    customer.scope = scope;

    auto store = server::openSqliteStore(serverCopy, &why);
    if (!store) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    server::AssetMaintenanceMethods m(*store);
    // MultipleCount 20 matches the recursion limit of 20 in the hand-written insert, and CP00000
    // is the contract value the fill gives location 1.
    const QList<Param> createParams =
        head() +
        QList<Param>{Param::integer("MultipleCount", 20), Param::text("LocationInternalId", "1"),
                     Param::text("PolicyInternalId", ""), Param::text("ContractId", "CP00000")} +
        fields();
    // Asset 200 sits at location 1 (1 + 200 % 200), so it falls under the session's policy.
    const QList<Param> updateParams =
        head() +
        QList<Param>{Param::text("AssetInternalId", "200"), Param::text("LocationInternalId", "")} +
        fields();
    // The clock covers building the request and the call itself. It is read before the reply is
    // checked, so looking up the Success output costs no measured time. A call counts as done only
    // if r.ok is set and Success holds the text "True".
    auto timeCall = [&](const QList<Param>& params, bool create) {
        std::vector<double> ms;
        for (int i = 0; i <= rounds; ++i) {
            bench::Stopwatch w;
            const protocol::Response r = create ? m.createAssets(method(params), customer)
                                                : m.updateAsset(method(params), customer);
            if (i > 0)
                ms.push_back(w.wallMs());
            const Param* ok = r.output(QStringLiteral("Success"));
            if (!r.ok || !ok || ok->value.toString() != QLatin1String("True"))
                std::fprintf(stderr, "call failed: %s\n", qPrintable(r.errorMessage));
        }
        return bench::median(ms);
    };
    // Creates run before updates, and the hand-written side keeps the same order. With 25 rounds,
    // 26 calls of 20 copies bring the table from 10,000 to 10,520 assets, so both updates work on
    // tables of equal size.
    const double createMs = timeCall(createParams, true);
    const double updateMs = timeCall(updateParams, false);
    // Lets go of the store before the hand-written runs are timed and before its files are deleted
    // at the end. The methods object m was built on it, so no call through m may follow.
    store.reset();

    // The same writes by hand: one transaction, the rows and their audit entries.
    const QString insertShell = QStringLiteral(
        "BEGIN IMMEDIATE;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO FernAssets (AssetInternalId, LocationInternalId, VELItemNumber, "
        "PNACount, Deleted, ItemDescription, VELPlantCodePart1, VELPlantCodePart2, "
        "Manufacturer, SerialNumber, ManufactureDate, StatutoryThoroughFrequency, "
        "StatutoryInterimFrequency, PlanFrequency, PlanInterimFrequency, NextDate, "
        "StatutoryThoroughNextDate, StatutoryInterimNextDate, ItemUserField1, "
        "ItemUserField2, ItemUserField3, ItemUserField4, ItemUserField5, MobileItem, "
        "SafeLimit1, SafeLimit2, SituationDetail, WrittenSchemeNumber, WrittenSchemeSize, "
        "ActualSize, ElectronicWrittenScheme, FluidCode, ItemComments, ItemCount, "
        "ItemGroup, Model, NextNDTDate) SELECT (SELECT MAX(AssetInternalId) FROM "
        "FernAssets) + i, 1, 'QD', 0, 0, 'Air receiver, bay 4', 'AIR', 'RECEIVER', "
        "'Hydrovane', 'SN-4411', '2011-06-14 00:00:00', 24, NULL, 12, NULL, "
        "'2027-03-01 00:00:00', NULL, NULL, '1', '1', '1', '1', '1', 1, '1', '1', '1', "
        "'1', 1, '1', 1, '1', '1', 1, 'x', 'x', NULL FROM n;\n"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20) "
        "INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, AssetInternalId, "
        "ToLocationId, Reason) SELECT datetime('now'), 1, 'bench', 'Create', 1, 1, '' "
        "FROM n;\n"
        "COMMIT;\n");
    // BEGIN IMMEDIATE takes the write lock before the SELECT, so the transaction never has to
    // upgrade from reading to writing. The SELECT's row goes nowhere, as sqlite3_exec gets no
    // callback, but its cost is part of the time.
    const QString updateScript = QStringLiteral(
        "BEGIN IMMEDIATE;\n"
        "SELECT a.LocationInternalId, l.PolicyNo FROM FernAssets a JOIN FernLocations l ON "
        "l.LocationInternalId = a.LocationInternalId WHERE a.AssetInternalId = 200;\n"
        "UPDATE FernAssets SET ItemDescription = 'Air receiver, bay 4', VELPlantCodePart1 = "
        "'AIR', VELPlantCodePart2 = 'RECEIVER', Manufacturer = 'Hydrovane', SerialNumber = "
        "'SN-4411', ManufactureDate = '2011-06-14 00:00:00', StatutoryThoroughFrequency = 24, "
        "StatutoryInterimFrequency = NULL, PlanFrequency = 12, PlanInterimFrequency = NULL, "
        "NextDate = '2027-03-01 00:00:00', StatutoryThoroughNextDate = NULL, "
        "StatutoryInterimNextDate = NULL, ItemUserField1 = '1', ItemUserField2 = '1', "
        "ItemUserField3 = '1', ItemUserField4 = '1', ItemUserField5 = '1', MobileItem = 1, "
        "SafeLimit1 = '1', SafeLimit2 = '1', SituationDetail = '1', WrittenSchemeNumber = '1', "
        "WrittenSchemeSize = 1, ActualSize = '1', ElectronicWrittenScheme = 1, FluidCode = "
        "'1', ItemComments = '1', ItemCount = 1, ItemGroup = 'x', Model = 'x', NextNDTDate = "
        "NULL WHERE AssetInternalId = 200;\n"
        "INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, AssetInternalId, "
        "ToLocationId, Reason) VALUES (datetime('now'), 1, 'bench', 'Update', 200, 1, '');\n"
        "COMMIT;\n");
    // The insert numbers its rows from the current highest id, so the first round writes 10001 to
    // 10020 and each repeat continues without clashing.
    const double createShell = handMedianMs(shellCopy, insertShell, rounds);
    const double updateShell = handMedianMs(shellCopy, updateScript, rounds);

    // The ratio is server time over hand-written time: 3 ms against 1.5 ms gives 2. It shows 0
    // when the hand-written median is 0, which is what handMedianMs returns if it cannot open the
    // file.
    bench::TextTable table({"write", "server ms", "by hand ms", "ratio"});
    table.addRow({"create 20 copies (one call)", bench::fixed(createMs), bench::fixed(createShell),
                  bench::fixed(createShell > 0 ? createMs / createShell : 0)});
    table.addRow({"update one asset", bench::fixed(updateMs), bench::fixed(updateShell),
                  bench::fixed(updateShell > 0 ? updateMs / updateShell : 0)});
    std::printf("%s", qPrintable(table.render()));
    // Only the two working copies and their WAL side files go; the master register stays for the
    // next run.
    for (const QString& f : {serverCopy, shellCopy})
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(f + suffix);
    return 0;
}
