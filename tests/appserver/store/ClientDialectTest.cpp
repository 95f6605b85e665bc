// Client texts in the client's own dialect, run through the translator and the access check.
#include "StoreTestSupport.h"

#include "appserver/store/SqliteStore.h"

using namespace qd::server;
using namespace qd::server::testing;
using qd::protocol::FieldType;
using qd::protocol::Param;
using qd::protocol::Response;

// Sends statements in the client's SQL dialect through the fixture's client() call and checks the
// success flag, row counts, column types and values that come back. Setup skips the tests when the
// translator is not built in; otherwise it prepares and seeds the store before the body runs.
// Where a test needs particular rows it first writes them with trustedExec, then reads them back
// as a client. The last test looks inside the store instead, counting the translations it holds.
class ClientDialectTest : public StoreFixture {
protected:
    void SetUp() override {
#ifndef QD_HAVE_SQLX
        // The skip macro returns from SetUp, so neither the base setup nor the seeding runs, and
        // the test body is not entered.
        GTEST_SKIP() << "built without the SQL translator";
#endif
        StoreFixture::SetUp();
        seed(4);
    }
};

TEST_F(ClientDialectTest, ServerClockStatementsStoreDates) {
    // The two seconds leave room for stamps stored without fractions: a statement run at
    // 10:00:05.900 may store 10:00:05.000, which is still later than the limit of 10:00:03.900.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    for (const char* sql :
         {"UPDATE Users\nSET LastLogin=ThisLogin,\nThisLogin=getdate()\nWHERE UId=:UserId",
          "Insert Into AltComments (VELRepId, CatItem, Comment, QNSName, QNSDate, QNSAudit, "
          "HelpDesk) VALUES (:VELRepId, :CatItem, :Comment, :QNSName, getdate(), :QNSAudit, "
          ":HelpDesk)",
          "Insert into userseen (UserId, VELRepId, TimeSeen) select Distinct 7, g.velrepid, "
          "getdate() from global g left outer join userseen u on g.velrepid=u.velrepid AND "
          "u.userid=7 where g.velrepid in (101, 102) and u.velrepid is null"}) {
        // One parameter list serves the three statements, so names a text does not use must be
        // tolerated; the last statement uses none of them.
        const Response r = client(QString::fromLatin1(sql),
                                  {Param::integer("UserId", 7), Param::integer("VELRepId", 101),
                                   Param::text("CatItem", ""), Param::text("Comment", "c"),
                                   Param::text("QNSName", "n"), Param::text("QNSAudit", "(u)"),
                                   Param::text("HelpDesk", "")});
        ASSERT_TRUE(r.ok) << sql << " -> " << r.errorMessage.toStdString();
    }
    // The tables are not joined to each other, so one result row means exactly one match in each.
    // A second matching comment or seen mark would double the count.
    const Response r = client(QStringLiteral(
        "SELECT u.ThisLogin, a.QNSDate, s.TimeSeen FROM Users u, AltComments a, UserSeen s "
        "WHERE u.UId = 7 AND s.VELRepId = 101"));
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    ASSERT_EQ(1, r.rows.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FieldType::DateTime, r.columns[i].type);
        EXPECT_GE(r.rows.front()[i].toDateTime(), before) << i;
    }
}

TEST_F(ClientDialectTest, PlantCodeProcedureAndReleaseTableAnswerTheirServersOnly) {
    trustedExec(QStringLiteral("INSERT INTO TXBPlantCodes (ASSETINTERNALID, DISCIPLINE, "
                               "PMT_DOCUMENT) VALUES ('A2', 'E', 1)"));
    const QString exec = QStringLiteral("EXEC TXB_Prod.dbo.LinkUpdate4");
    // Only A2 is inserted here, so A1 must already be in the store. The same text is refused below
    // under ReportStore: the access argument decides, not the statement.
    const Response codes = client(exec, {}, ClientAccess::AssetSystem);
    ASSERT_TRUE(codes.ok) << codes.errorMessage.toStdString();
    ASSERT_EQ(2, codes.rows.size());
    EXPECT_EQ(8, codes.columns.size());
    EXPECT_EQ(QStringLiteral("A1"), codes.rows[0][0].toString());
    EXPECT_EQ(QStringLiteral("A2"), codes.rows[1][0].toString());
    EXPECT_EQ(FieldType::Integer, codes.columns[codes.columnIndex("PMT_DOCUMENT")].type);
    EXPECT_FALSE(client(exec, {}, ClientAccess::ReportStore).ok);

    const QString release = QStringLiteral("SELECT TOP 1 ItemId, AppCode, BuildNo, VersionStr,\n"
                                           "       ReleaseDate, ReleaseText\n"
                                           "FROM   [KVDApplications].[dbo].[Lumbrel_Applications]\n"
                                           "WHERE AppCode = :appCode and BuildNo > :curBuild\n"
                                           "ORDER BY BuildNo DESC");
    const QList<Param> p{Param::integer("appCode", 9000), Param::integer("curBuild", -1)};
    const Response r = client(release, p, ClientAccess::UpdateServer);
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    ASSERT_EQ(1, r.rows.size());
    EXPECT_EQ(FieldType::DateTime, r.columns[r.columnIndex("ReleaseDate")].type);
    EXPECT_FALSE(client(release, p, ClientAccess::ReportStore).ok);
}

TEST_F(ClientDialectTest, ComputedDatesAndDateLiteralsAreTyped) {
    // With March 1 and February 1, the first CASE branch fails and the second yields February 1,
    // provided NextWDate is null or no earlier. Compared character by character, '2027-03-01'
    // sorts before '20270101' because '-' precedes '0', which would lose the row.
    trustedExec(QStringLiteral("UPDATE Global SET NextExam = '2027-03-01 00:00:00', NextTDate = "
                               "'2027-02-01 00:00:00' WHERE ReportId = 1"));
    const Response r = client(QStringLiteral(
        "SELECT g.ReportId, (case when (g.nextexam <= coalesce (g.nexttdate,'2099-01-01')) AND "
        "(g.nextexam <= coalesce (g.nextwdate,'2099-01-01')) then g.nextexam when (g.nexttdate "
        "<= coalesce (g.nextexam,'2099-01-01')) AND (g.nexttdate <= coalesce "
        "(g.nextwdate,'2099-01-01')) then g.nexttdate when (g.nextwdate <= coalesce "
        "(g.nextexam,'2099-01-01')) AND (g.nextwdate <= coalesce (g.nexttdate,'2099-01-01')) "
        "then g.nextwdate else g.nextexam END) AS TheNextExam FROM global g WHERE "
        "g.NextExam >= '20270101' AND g.PolNo = 'p1001'"));
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    ASSERT_EQ(1, r.rows.size());
    // SQLite gives a computed expression no declared type, so this type cannot come from a column
    // declaration.
    EXPECT_EQ(FieldType::DateTime, r.columns[1].type);
    EXPECT_EQ(QDateTime(QDate(2027, 2, 1), QTime(0, 0)), r.rows.front()[1].toDateTime());
}

TEST_F(ClientDialectTest, RepeatedTextIsTranslatedOnce) {
    auto* sqlite = dynamic_cast<SqliteStore*>(store.get());
    ASSERT_NE(nullptr, sqlite);
    // Adding both collections keeps the count independent of which one holds the entry.
    const auto held = [&] {
        return sqlite->translations().size() + sqlite->openTranslations().size();
    };
    const size_t before = held();
    for (int i = 0; i < 5; ++i) {
        const Response r =
            client(QStringLiteral("SELECT TOP 2 g.ReportId FROM Global g WHERE g.VELRepId = :v"),
                   {Param::integer("v", 101 + i % 2)});
        ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
        EXPECT_EQ(2, r.rows.size());
    }
    EXPECT_EQ(before + 1, held());
}
