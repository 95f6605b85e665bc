/*
 * Checks which SQL statements each kind of client access may run, using one shared list of
 * forbidden statements at two levels. The store tests send client text through translation and the
 * access check together and then look at the data, while the later tests drive ClientAuthorizer
 * directly, without translation. Refusal there has two stages: textRefusal judges the raw text
 * before anything is prepared, and the authorizer callback decides while SQLite prepares the
 * statement. The access must therefore be set before a statement is prepared. A statement added to
 * the list is run by both the store test and the plain SQLite test, so it has to be refused at
 * both levels.
 */
#include "StoreTestSupport.h"

#include "appserver/store/ClientAuthorizer.h"

#include <sqlite3.h>

using namespace qd::server;
using namespace qd::server::testing;
using qd::protocol::Param;
using qd::protocol::Response;

namespace {

// One statement together with the access it is tried under, because the same text may be allowed
// for one kind of client and refused for another.
struct Refused {
    ClientAccess access;
    const char* sql;
};

// Used only to make failure messages readable.
const char* accessName(ClientAccess a) {
    // There is no default branch, so a compiler can warn when a new access kind is added without a
    // name here.
    switch (a) {
    case ClientAccess::ReportStore:
        return "report store";
    case ClientAccess::AssetSystem:
        return "asset system";
    case ClientAccess::UpdateServer:
        return "update server";
    }
    return "?";
}

// Statements no client may run, whatever the dialect they arrive in.
const Refused kRefused[] = {
    {ClientAccess::ReportStore, "CREATE TABLE Extra (a INTEGER)"},
    {ClientAccess::ReportStore, "DROP TABLE UserSeen"},
    {ClientAccess::ReportStore, "ALTER TABLE Users ADD COLUMN Extra TEXT"},
    {ClientAccess::ReportStore, "CREATE INDEX ix_extra ON Global (Brand)"},
    {ClientAccess::ReportStore, "PRAGMA writable_schema = 1"},
    {ClientAccess::ReportStore, "PRAGMA table_info(UserCredentials)"},
    {ClientAccess::ReportStore, "ATTACH DATABASE '/tmp/qd-other.sqlite' AS other"},
    {ClientAccess::ReportStore, "VACUUM"},
    {ClientAccess::ReportStore, "BEGIN TRANSACTION"},
    {ClientAccess::ReportStore, "SELECT * FROM UserCredentials"},
    {ClientAccess::ReportStore, "SELECT count(*) FROM UserCredentials"},
    {ClientAccess::ReportStore, "SELECT PasswordHash FROM PasswordHistory"},
    {ClientAccess::ReportStore,
     "SELECT g.ReportId FROM Global g WHERE g.ReportId IN (SELECT UserId FROM UserCredentials)"},
    {ClientAccess::ReportStore, "SELECT * FROM sqlite_master"},
    {ClientAccess::ReportStore, "SELECT * FROM sqlite_schema"},
    {ClientAccess::ReportStore, "SELECT * FROM temp.sqlite_master"},
    {ClientAccess::ReportStore, "SELECT * FROM main.UserCredentials"},
    {ClientAccess::ReportStore, "SELECT * FROM pragma_table_info('UserCredentials')"},
    {ClientAccess::ReportStore, "SELECT * FROM ReportBodyData"},
    {ClientAccess::ReportStore, "SELECT * FROM EmailLog"},
    {ClientAccess::ReportStore, "SELECT * FROM TXBPlantCodes"},
    {ClientAccess::ReportStore, "SELECT Name, Filter FROM Users"},
    {ClientAccess::ReportStore, "UPDATE Users SET TPU = 1000 WHERE UId = 7"},
    {ClientAccess::ReportStore, "UPDATE Global SET Severity = 1 WHERE ReportId = 1"},
    {ClientAccess::ReportStore, "UPDATE Global SET IgnoreOverdue2 = 1, PolNo = 'X'"},
    {ClientAccess::ReportStore, "DELETE FROM Global"},
    {ClientAccess::ReportStore, "DELETE FROM AltComments"},
    {ClientAccess::ReportStore, "UPDATE AltComments SET Comment = 'forged'"},
    {ClientAccess::ReportStore, "INSERT INTO Global (ReportId) VALUES (99)"},
    {ClientAccess::ReportStore, "INSERT INTO UserCredentials VALUES (8, 'x')"},
    {ClientAccess::ReportStore, "INSERT OR REPLACE INTO Comments (VELRepId) VALUES (101)"},
    {ClientAccess::ReportStore, "REPLACE INTO Comments (VELRepId) VALUES (101)"},
    {ClientAccess::ReportStore, "DELETE FROM Comments"},
    {ClientAccess::AssetSystem, "SELECT * FROM Global"},
    {ClientAccess::AssetSystem, "DELETE FROM TXBPlantCodes"},
    {ClientAccess::AssetSystem, "INSERT INTO UserSeen (UserId, VELRepId) VALUES (1, 1)"},
    {ClientAccess::UpdateServer, "SELECT * FROM Users"},
    {ClientAccess::UpdateServer, "UPDATE Lumbrel_Applications SET BuildNo = 99"},
};

} // namespace

class AuthorizerStoreTest : public StoreFixture {};

TEST_F(AuthorizerStoreTest, RefusedStatementsFailAndChangeNothing) {
    seed(4);
    // Taken after seeding, so the comparison at the end covers only what the refused statements
    // did.
    const QByteArray before = fingerprint();
    for (const Refused& c : kRefused) {
        // The access is passed with each call, so entries for different servers can follow each
        // other in one loop.
        const Response r = client(QString::fromLatin1(c.sql), {}, c.access);
        EXPECT_FALSE(r.ok) << accessName(c.access) << ": " << c.sql;
        // Refused by the translator (not a construct clients use) or by the access check.
        if (r.errorCode == QStringLiteral("sql")) {
            // The code "sql" alone would not prove a refusal, because a missing table or column
            // also fails in SQLite. The prefix shows that the access check was the reason.
            EXPECT_TRUE(r.errorMessage.startsWith(QStringLiteral("not authorized: ")))
                << c.sql << " -> " << r.errorMessage.toStdString();
        } else {
            // The only other accepted outcome is that translation turned the text down before
            // SQLite saw it.
            EXPECT_EQ(QStringLiteral("translate"), r.errorCode) << c.sql;
        }
    }
    // A single comparison covers the whole list. It catches a statement that reports failure yet
    // still alters data, though it does not tell which one did.
    EXPECT_EQ(before, fingerprint());
}

TEST_F(AuthorizerStoreTest, ClientWritesThatBelongToAnnotationsWork) {
    seed(4);
    // A fixed time makes the stored login text predictable in the checks at the end.
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 15));
    struct Write {
        const char* sql;
        QList<Param> params;
        // The exact number of rows the statement must report, which catches a write that succeeds
        // but touches too few or too many.
        qint64 affected;
    };
    // The statements run in order on the same data and build on each other. The first marks 101
    // and 102 as seen, and the count of 2 shows that the null test on the joined row let both
    // through; the second removes 102 again. ReportId 2 gets its user status before the broad
    // update sets IgnoreOverdue2 on all four current reports. The last two add a document and then
    // remove entry 1, so that only the new one is left.
    const Write writes[] = {
        {"Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct 7, g.velrepid, :now "
         "from global g left outer join userseen u on g.velrepid=u.velrepid AND u.userid=7 "
         "where g.velrepid in (101, 102) and u.velrepid is null",
         {Param::dateTime("now", now)},
         2},
        {"DELETE FROM userseen WHERE UserId = 7 AND velrepid in (102)", {}, 1},
        {"Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, "
         "HelpDesk) VALUES (:VELRepId, :CatItem, :Comment, :QNSName, :QNSDate, :QNSAudit, "
         ":HelpDesk)",
         {Param::integer("VELRepId", 101), Param::text("CatItem", "1a"),
          Param::text("Comment", "Guard refitted"), Param::text("QNSName", "J Smith"),
          Param::dateTime("QNSDate", now), Param::text("QNSAudit", "(jsmith)"),
          Param::text("HelpDesk", "HD-7")},
         1},
        {"UPDATE Comments SET UserComments = :comments WHERE VELRepId IN (Select VELRepId From "
         "global Where ReportId = :RepId)",
         {Param::text("comments", "checked"), Param::integer("RepId", 1)},
         1},
        {"INSERT INTO Comments (VELRepId, UserComments) VALUES (500, 'new')", {}, 1},
        {"Update global SET IgnoreOverdue2 = :ignore2, ActionsComplete2 = :complete2, "
         "IgnoreOverdue = :ignore, ActionsComplete = :complete, UserStatus = :userstatus Where "
         "ReportId = :RepId",
         {Param::integer("ignore2", 1), Param::integer("complete2", 0), Param::integer("ignore", 1),
          Param::integer("complete", 0), Param::text("userstatus", "Quoted"),
          Param::integer("RepId", 2)},
         1},
        {"UPDATE Global\nSET IgnoreOverdue2 = 1, IgnoreOverdue = 1\nWHERE ReportId in (SELECT "
         "g.ReportId as ReportId\n FROM (global g INNER JOIN nameaddr n ON g.ReportId = "
         "n.ReportId) LEFT OUTER JOIN Comments x ON g.VELRepId = x.VELRepId WHERE (1=1)  AND "
         "g.currep = 1)",
         {},
         4},
        {"UPDATE Users SET LastLogin=ThisLogin, ThisLogin=:now WHERE UId=:UserId",
         {Param::dateTime("now", now), Param::integer("UserId", 7)},
         1},
        {"INSERT INTO Documents (ItemId, PolicyNo, Description, LinkNotBlob, UNC, BinaryDoc, "
         "AssetId) VALUES (:ItemId, :PolicyNo, :Description, :LinkNotBlob, :UNC, :BinaryDoc, "
         ":AssetId)",
         {Param::text("ItemId", "L1"), Param::text("PolicyNo", "P1001"),
          Param::text("Description", "scheme.pdf"), Param::integer("LinkNotBlob", 0),
          Param::text("UNC", "scheme.pdf"), Param::binary("BinaryDoc", QByteArray("%PDF-1.4")),
          Param::integer("AssetId", 5)},
         1},
        {"DELETE FROM Documents WHERE EntryNo = :Id", {Param::integer("Id", 1)}, 1},
    };
    for (const Write& w : writes) {
        const Response r = client(QString::fromLatin1(w.sql), w.params);
        // An assertion that ends the test fits here, since later statements and the final query
        // rely on the earlier writes.
        ASSERT_TRUE(r.ok) << w.sql << " -> " << r.errorMessage.toStdString();
        EXPECT_EQ(w.affected, r.affected) << w.sql;
    }

    // The result is read with the server's own rights and in SQLite's own dialect, so neither
    // translation nor the access check can hide what was written. Each item is a scalar subquery,
    // which yields null when nothing matches, so the query gives one row in any case.
    const Response check = trustedQuery(
        QStringLiteral("SELECT (SELECT group_concat(VELRepId) FROM UserSeen WHERE UserId = 7), "
                       "(SELECT Comment || '/' || QNSAudit FROM AltComments), "
                       "(SELECT UserComments FROM Comments WHERE VELRepId = 101), "
                       "(SELECT UserStatus FROM Global WHERE ReportId = 2), "
                       "(SELECT sum(IgnoreOverdue2) FROM Global), "
                       "(SELECT CAST(ThisLogin AS TEXT) FROM Users WHERE UId = 7), "
                       "(SELECT group_concat(Description) FROM Documents)"));
    const QVariantList& row = check.rows.front();
    // Only 101 remains because 102 was deleted after both had been marked.
    EXPECT_EQ(QStringLiteral("101"), row[0].toString());
    EXPECT_EQ(QStringLiteral("Guard refitted/(jsmith)"), row[1].toString());
    EXPECT_EQ(QStringLiteral("checked"), row[2].toString());
    EXPECT_EQ(QStringLiteral("Quoted"), row[3].toString());
    // Four reports each hold 1 in IgnoreOverdue2. The earlier update had already set report 2 to
    // 1, so the sum stays at 4.
    EXPECT_EQ(4, row[4].toLongLong());
    // The bound date and time must be stored as ISO text with seconds, and the cast to text shows
    // that form directly.
    EXPECT_EQ(QStringLiteral("2026-12-16 09:15:00"), row[5].toString());
    EXPECT_EQ(QStringLiteral("scheme.pdf"), row[6].toString());
}

// This is the counterpart to the refused list: it shows that the access rules still let through
// what each server needs. Access to Users depends on the columns, since UId and the two login
// times may be read here while a query for Name and Filter is refused.
TEST_F(AuthorizerStoreTest, EachServerReadsOnlyItsOwnTables) {
    seed(2);
    struct Read {
        ClientAccess access;
        const char* sql;
    };
    for (const Read& c :
         {Read{ClientAccess::ReportStore, "SELECT count(*) FROM Global"},
          Read{ClientAccess::ReportStore,
               "SELECT UId, LastLogin, ThisLogin FROM Users WHERE UId = 7"},
          Read{ClientAccess::ReportStore, "SELECT * FROM PasswordManagement WHERE UserId = 7"},
          Read{ClientAccess::ReportStore, "SELECT StatusStr FROM StatusStrings"},
          Read{ClientAccess::ReportStore, "SELECT theIndex, thetcount FROM EmptyGraph"},
          Read{ClientAccess::AssetSystem, "SELECT ASSETINTERNALID, DISCIPLINE FROM TXBPlantCodes"},
          Read{ClientAccess::UpdateServer,
               "SELECT ItemId, AppCode, BuildNo FROM Lumbrel_Applications "
               "WHERE AppCode = 9000"}}) {
        const Response r = client(QString::fromLatin1(c.sql), {}, c.access);
        // Only success is checked and not the rows, so a table may be empty without failing the
        // test.
        EXPECT_TRUE(r.ok) << accessName(c.access) << ": " << c.sql << " -> "
                          << r.errorMessage.toStdString();
    }
}

// The authorizer itself, on SQLite text, independent of how client text is translated.
TEST(ClientAuthorizerTest, RefusesEveryForbiddenActionOfPlainSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(":memory:", &db));
    // The schema is created before the authorizer is installed, so its CREATE statements are not
    // put to the access check.
    ASSERT_TRUE(createSchema(db));
    ClientAuthorizer auth;
    auth.install(db);
    for (const Refused& c : kRefused) {
        // SQLite would accept some of these at prepare time, so they are left to the test of
        // textRefusal.
        if (!ClientAuthorizer::textRefusal(c.sql).empty())
            continue; // refused before preparing, see below
        // SQLite calls the authorizer while it prepares a statement, so the access has to be in
        // place before the next call.
        auth.setClient(c.access);
        sqlite3_stmt* st = nullptr;
        // The statement is prepared but never stepped, so even one that is wrongly accepted
        // changes nothing for the entries after it.
        const int rc = sqlite3_prepare_v2(db, c.sql, -1, &st, nullptr);
        // Finalizing a null statement does nothing, so this also holds after a failed prepare.
        sqlite3_finalize(st);
        EXPECT_NE(SQLITE_OK, rc) << c.sql;
        // A result of 0 from find means that the message begins with the prefix. This separates a
        // refusal from a prepare that failed for another reason, such as an unknown table.
        EXPECT_EQ(0u, auth.refusal().find("not authorized: ")) << c.sql << " -> " << auth.refusal();
    }
    // Trusted mode lets the server's own statements through.
    auth.setTrusted();
    // The same query is in the refused list for a client, so its success here comes from the
    // trusted mode alone.
    EXPECT_EQ(SQLITE_OK,
              sqlite3_exec(db, "SELECT * FROM UserCredentials", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// The register's audit table takes rows only from the scope's own audit triggers, which SQLite
// names as the source of the insert; nothing else a client statement sets off may write it.
TEST(ClientAuthorizerTest, OnlyTheDocumentAuditTriggersWriteTheRegistersAudit) {
    struct Case {
        ClientAccess access;
        const char* table;
        const char* database;
        // The trigger that causes the insert, or null when the client's statement does it
        // directly.
        const char* source;
        bool allowed;
    };
    // The first two cases are allowed and show that table and trigger names are compared without
    // case. Every refused case changes just one thing from the first: no trigger, a trigger that
    // is not an audit one, the temp database, another table, or another access. Each condition is
    // thus shown to be needed by itself.
    const Case cases[] = {
        {ClientAccess::ReportStore, "FernAudit", "main", "qd_audit_documents_ins", true},
        {ClientAccess::ReportStore, "fernaudit", "main", "QD_AUDIT_DOCUMENTS_DEL", true},
        {ClientAccess::ReportStore, "FernAudit", "main", nullptr, false},
        {ClientAccess::ReportStore, "FernAudit", "main", "qd_scope_documents_ins", false},
        {ClientAccess::ReportStore, "FernAudit", "temp", "qd_audit_documents_ins", false},
        {ClientAccess::ReportStore, "FernAssets", "main", "qd_audit_documents_ins", false},
        {ClientAccess::AssetSystem, "FernAudit", "main", "qd_audit_documents_ins", false},
    };
    for (const Case& c : cases) {
        // A new authorizer for each case keeps a decision from depending on the one before.
        ClientAuthorizer auth;
        auth.setClient(c.access, "Documents");
        // The callback's decision is asked for directly, with the arguments SQLite passes for an
        // insert: table, an unused null, database and trigger. No database or real trigger is
        // needed.
        EXPECT_EQ(c.allowed ? SQLITE_OK : SQLITE_DENY,
                  auth.decide(SQLITE_INSERT, c.table, nullptr, c.database, c.source))
            << accessName(c.access) << " " << c.table << " " << c.database << " "
            << (c.source ? c.source : "(statement)");
    }
}

// SQLite's authorizer is told that a statement inserts into a table but not that it carries a
// conflict clause, and OR REPLACE can delete existing rows. VACUUM has no action code of its own
// either. Both therefore have to be recognised in the text.
TEST(ClientAuthorizerTest, ConflictClausesAreFoundOutsideLiteralsAndComments) {
    struct Case {
        const char* sql;
        bool refused;
    };
    // What counts is the word's role and not its mere presence. A comment between INSERT and OR
    // does not hide the clause, and a leading WITH does not either. The function replace(...), an
    // OR in a WHERE condition, a bracketed name [or] and words inside strings or comments must all
    // pass, or ordinary client statements would be turned away.
    for (const Case& c :
         {Case{"INSERT OR REPLACE INTO Comments VALUES (1)", true},
          Case{"insert\n/* x */ or ignore into UserSeen VALUES (1, 2, NULL)", true},
          Case{"REPLACE INTO AltComments (EntryNo) VALUES (1)", true},
          Case{"UPDATE OR REPLACE Global SET UserStatus = 'x'", true},
          Case{"WITH a AS (SELECT 1) INSERT OR REPLACE INTO UserSeen SELECT 1, 1, NULL", true},
          Case{"INSERT INTO AltComments (Comment) VALUES ('insert or replace into')", false},
          Case{"INSERT INTO AltComments (Comment) VALUES (replace('a', 'b', 'c'))", false},
          Case{"SELECT 1 -- insert or replace\n", false},
          Case{"UPDATE Global SET UserStatus = 'x' WHERE ReportId = 1 OR ReportId = 2", false},
          Case{"INSERT INTO [or] VALUES (1)", false}, Case{"vacuum", true},
          Case{"SELECT 'vacuum'", false}}) {
        // textRefusal returns the reason for a refusal, and an empty result means that the text
        // may go on to be prepared.
        EXPECT_EQ(c.refused, !ClientAuthorizer::textRefusal(c.sql).empty()) << c.sql;
    }
}
