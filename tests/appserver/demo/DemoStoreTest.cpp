/*
 * Generates demo stores with fixed seeds and dates and checks them by SQL, from single rules on
 * rows up to the PDF and HTML bodies stored in them. The content checks share one store of 2000
 * reports that is built once and opened read-only; the others build small stores of their own, to
 * vary the date or the seed or to see how generation fails. Most content checks count rows: rules
 * count violations and expect 0, while lists a client shows are expected to have something in
 * them. The last test drives the register writer alone on a database in memory.
 */
#include "appserver/demo/DemoStore.h"
#include "appserver/demo/HtmlReportBuilder.h"
#include "appserver/demo/PdfReportBuilder.h"
#include "appserver/demo/RegisterWriter.h"
#include "appserver/store/PasswordHasher.h"
#include "appserver/store/RegisterSchema.h"
#include "appserver/store/Schema.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <sqlite3.h>

#include <memory>

using namespace qd::server;

namespace {

// A read-only handle on a generated store.
class Db {
public:
    // Opened read-only and without the flag to create, so a missing file is not brought into being
    // and a check cannot alter the store that later tests share.
    explicit Db(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
    }
    ~Db() { sqlite3_close(m_db); }

    // Rows of a query, each value as text (NULL as "<null>", blobs as raw bytes).
    QList<QList<QByteArray>> rows(const QString& sql) const {
        QList<QList<QByteArray>> out;
        sqlite3_stmt* st = nullptr;
        const QByteArray s = sql.toUtf8();
        if (sqlite3_prepare_v2(m_db, s.constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << s.constData();
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QList<QByteArray> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // The type is asked before the value is read, because SQLite leaves it undefined
                // after a conversion. Testing it also keeps NULL apart from an empty text, which
                // comes out as an empty array.
                if (sqlite3_column_type(st, i) == SQLITE_NULL) {
                    row << QByteArray("<null>");
                } else {
                    // Reading as a blob with an explicit length keeps zero bytes inside documents;
                    // numbers arrive as decimal text. The bytes are copied into the row, since
                    // SQLite's pointer is good only until the next step.
                    const void* p = sqlite3_column_blob(st, i);
                    row << QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(st, i));
                }
            }
            out << row;
        }
        sqlite3_finalize(st);
        return out;
    }

    // First value of the first row as a number, so it serves for single columns as well as counts.
    // A failed query gives -1, which passes neither a check for 0 nor one for more than 0.
    qint64 count(const QString& sql) const {
        const auto r = rows(sql);
        return r.isEmpty() ? -1 : r.first().first().toLongLong();
    }

    // Hashes the rows in rowid order, so a different order of insertion counts as a difference
    // too. The length goes in before the value to keep column borders visible: "ab", "c" is hashed
    // as 2ab1c, but "a", "bc" as 1a2bc.
    QByteArray hashTable(const char* table) const {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const auto& row : rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
            for (const QByteArray& v : row) {
                h.addData(QByteArray::number(v.size()));
                h.addData(v);
            }
        }
        return h.result();
    }

private:
    sqlite3* m_db = nullptr;
};

// Returns the path even after a failure, which is recorded with EXPECT because the function
// returns a value. The folder belongs to the caller and has to outlive the use of the path.
QString generate(QTemporaryDir& dir, const QString& name, const DemoOptions& o) {
    const QString path = dir.filePath(name);
    QString error;
    EXPECT_TRUE(generateDemoStore(path, o, &error)) << error.toStdString();
    return path;
}

// Dates in the store are text of the form "2026-03-18 00:00:00", so comparing text compares dates.
// The short form made here sorts just before midnight of its day: a due date of today is not less
// than today, and a report of today is at or after it.
QString iso(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One mid-sized store shared by the content checks.

class DemoStoreContent : public testing::Test {
protected:
    // Runs once for the suite. Seed and date are fixed so that failures can be repeated, and the
    // date is written out again in the conditions and password checks below: whoever changes it
    // here has to change them with it.
    static void SetUpTestSuite() {
        s_dir = std::make_unique<QTemporaryDir>();
        DemoOptions o;
        o.seed = 11;
        o.items = 2000;
        o.today = QDate(2026, 3, 18);
        s_path = generate(*s_dir, QStringLiteral("store.sqlite"), o);
    }
    // Deletes the folder with the store. The tests hold their Db as a local variable, so the
    // handles are closed by then.
    static void TearDownTestSuite() { s_dir.reset(); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline QString s_path;
};

TEST_F(DemoStoreContent, EveryTableHasRows) {
    Db db(s_path);
    // Open sessions and login failures are made by use, never by the demo.
    const QStringList madeByUse{QStringLiteral("ServerSessions"), QStringLiteral("LoginFailures")};
    // Goes through the schema's own table list, so a table added there has to get demo rows or be
    // named as made by use.
    for (const TableDef& t : storeTables())
        if (!madeByUse.contains(QString::fromUtf8(t.name)))
            EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM %1").arg(t.name)), 0) << t.name;
    // The items option sets the number of rows in Global, not of distinct items: several of these
    // rows can be reports on one item at different dates.
    EXPECT_EQ(db.count("SELECT count(*) FROM Global"), 2000);
    // Twelve rows, one count of zero in each column, numbered within 1 to 12.
    EXPECT_EQ(db.count("SELECT count(*) FROM EmptyGraph WHERE thetcount = 0 AND thewcount = 0 "
                       "AND thepcount = 0 AND theIndex BETWEEN 1 AND 12"),
              12);
}

TEST_F(DemoStoreContent, RowsHangTogether) {
    Db db(s_path);
    // A rule is written as a query for the rows that break it. A LEFT JOIN with a test for NULL
    // finds rows without a partner, and the text in what names the rule in the failure message.
    struct Check {
        const char* what;
        const char* sql; // must count 0
    };
    // Some forms need care. A sum of CurRep other than 1 catches an item with no current report as
    // well as one with two. The month columns repeat the dates as numbers, 2026-03-18 giving
    // 202603, with a missing date matched by a missing or zero month. OverrideVisit and InspType
    // may not be NULL because a comparison such as <> 'v' is then neither true nor false, and the
    // report would silently drop out of the overdue list.
    const Check checks[] = {
        {"nameaddr for every row",
         "SELECT count(*) FROM Global g LEFT JOIN nameaddr n ON n.ReportId = g.ReportId "
         "WHERE n.ReportId IS NULL"},
        {"a body for every row",
         "SELECT count(*) FROM Global g LEFT JOIN ReportBodies b ON b.ReportId = g.ReportId "
         "LEFT JOIN ReportBodyData d ON d.BodyId = b.BodyId WHERE d.BodyId IS NULL"},
        {"comments row per report",
         "SELECT count(*) FROM (SELECT DISTINCT VELRepId FROM Global) g "
         "LEFT JOIN Comments x ON x.VELRepId = g.VELRepId WHERE x.VELRepId IS NULL"},
        {"exactly one current report per item",
         "SELECT count(*) FROM (SELECT ItemId FROM Global GROUP BY ItemId "
         "HAVING sum(CurRep) <> 1)"},
        {"current report is the latest",
         "SELECT count(*) FROM Global g WHERE g.CurRep = 1 AND g.ExamDate < "
         "(SELECT max(ExamDate) FROM Global h WHERE h.ItemId = g.ItemId)"},
        {"one report number covers one location and date",
         "SELECT count(*) FROM (SELECT VELRepId FROM Global GROUP BY VELRepId "
         "HAVING count(DISTINCT ExamDate) > 1 OR count(DISTINCT PolNo) > 1)"},
        {"severity 1..5", "SELECT count(*) FROM Global WHERE Severity NOT BETWEEN 1 AND 5"},
        {"month columns match the dates",
         "SELECT count(*) FROM Global WHERE coalesce(NextTMonth, 0) <> "
         "coalesce(CAST(strftime('%Y%m', NextTDate) AS INTEGER), 0) OR coalesce(NextWMonth, 0) "
         "<> coalesce(CAST(strftime('%Y%m', NextWDate) AS INTEGER), 0)"},
        {"item letters", "SELECT count(*) FROM Global WHERE substr(ItemId, 1, 1) NOT IN "
                         "('B', 'L', 'E', 'N')"},
        {"presses are B items with a PRESS form of type 300-310",
         "SELECT count(*) FROM Global WHERE FormName LIKE 'PRESS%' AND (ItemId NOT LIKE 'B%' "
         "OR ReportType NOT BETWEEN 300 AND 310)"},
        {"not-available visits",
         "SELECT count(*) FROM Global WHERE (OverrideVisit = 'v' OR InspType = 'v') "
         "AND Severity <> 5"},
        {"overdue comparisons never meet NULL",
         "SELECT count(*) FROM Global WHERE OverrideVisit IS NULL OR InspType IS NULL"},
        {"Hoist only for lifting", "SELECT count(*) FROM Hoist h JOIN Global g USING (ReportId) "
                                   "WHERE g.ItemId NOT LIKE 'L%'"},
        {"PSR only for pressure plant", "SELECT count(*) FROM PSR p JOIN Global g USING (ReportId) "
                                        "WHERE g.ItemId NOT LIKE 'B%' OR g.FormName LIKE 'PRESS%'"},
        {"press only for presses", "SELECT count(*) FROM press p JOIN Global g USING (ReportId) "
                                   "WHERE g.FormName NOT LIKE 'PRESS%'"},
        {"elecdata only for electrical",
         "SELECT count(*) FROM elecdata e JOIN Global g USING (ReportId) "
         "WHERE g.ItemId NOT LIKE 'E%'"},
        {"coshh only for ventilation", "SELECT count(*) FROM coshh c JOIN Global g "
                                       "USING (ReportId) WHERE g.ItemId NOT LIKE 'N%'"},
        {"tackle only on lifting reports",
         "SELECT count(*) FROM tackle t WHERE NOT EXISTS (SELECT 1 FROM Global g "
         "WHERE g.VELRepId = t.VELRepId AND g.ItemId LIKE 'L%')"},
        {"every asset of the register has a plant-code pair of the plant-code table",
         "SELECT count(*) FROM FernAssets a WHERE NOT EXISTS (SELECT 1 FROM TXBPlantCodes p "
         "WHERE p.VELPLANTCODEPART1 = a.VELPlantCodePart1 "
         "AND p.VELPLANTCODEPART2 = a.VELPlantCodePart2)"},
        {"dates stored as ISO text",
         "SELECT count(*) FROM Global WHERE ReportRec NOT GLOB "
         "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
         "OR ExamDate NOT LIKE '% 00:00:00'"},
    };
    for (const Check& c : checks)
        EXPECT_EQ(db.count(QString::fromLatin1(c.sql)), 0) << c.what;

    // Report types come from the form list.
    const QSet<int> known = {1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,
                             13,   14,   15,   16,   17,   18,   19,   20,   21,   25,   26,   27,
                             28,   29,   30,   300,  301,  302,  310,  501,  502,  1001, 1002, 1003,
                             1004, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016,
                             1300, 2001, 3001, 3002, 3003, 3004, 3005, 3006, 3007, 3009, 3010, 3011,
                             3012, 3020, 3021, 3022, 3023, 3024, 3025, 3026, 3027, 3028, 3029, 3030,
                             3031, 4001, 4002, 4003, 5001, 5002, 5003, 6002, 3032, 3033};
    // Types are compared as numbers. A NULL or a text that is no number turns into 0, which is not
    // in the list, so it fails here too.
    for (const auto& r : db.rows("SELECT DISTINCT ReportType FROM Global"))
        EXPECT_TRUE(known.contains(r.first().toInt())) << r.first().constData();

    // The counterpart of the rules above. A rule about presses holds trivially in a store without
    // presses, so the kinds of rows the rules speak of have to be there.
    struct Present {
        const char* what;
        const char* sql; // must count > 0
    };
    // The severity query gives the result of a comparison: 1 if five different values occur and 0
    // otherwise, which fits the check for more than 0. In the client name pattern the doubled
    // quote stands for one apostrophe.
    const Present present[] = {
        {"pressure", "SELECT count(*) FROM Global WHERE ItemId LIKE 'B%' AND FormName NOT LIKE "
                     "'PRESS%'"},
        {"lifting", "SELECT count(*) FROM Global WHERE ItemId LIKE 'L%'"},
        {"electrical", "SELECT count(*) FROM Global WHERE ItemId LIKE 'E%'"},
        {"ventilation", "SELECT count(*) FROM Global WHERE ItemId LIKE 'N%'"},
        {"presses", "SELECT count(*) FROM Global WHERE FormName LIKE 'PRESS%'"},
        {"not available", "SELECT count(*) FROM Global WHERE OverrideVisit = 'v' "
                          "AND InspType = 'v' AND CurRep = 1"},
        {"reports with several items",
         "SELECT count(*) FROM (SELECT VELRepId FROM Global GROUP BY VELRepId "
         "HAVING count(*) > 1)"},
        {"older reports", "SELECT count(*) FROM Global WHERE CurRep = 0"},
        {"archived", "SELECT count(*) FROM Global WHERE ArchiveFlag = 1"},
        {"every severity", "SELECT count(DISTINCT Severity) = 5 FROM Global"},
        {"client name with an apostrophe",
         "SELECT count(*) FROM Location WHERE ClientName LIKE '%''%'"},
        {"read state", "SELECT count(*) FROM UserSeen"},
        {"audit trail", "SELECT count(*) FROM AltComments WHERE Comment LIKE "
                        "'The ignore overdue box for % was ticked by %'"},
        {"fallback status strings", "SELECT count(*) FROM StatusStrings WHERE GroupCode = 0"},
        {"plant codes sharing a major code",
         "SELECT count(*) FROM (SELECT DISCIPLINE, VELPLANTCODEPART1 FROM TXBPlantCodes "
         "GROUP BY 1, 2 HAVING count(*) > 1)"},
        {"documents of existing assets",
         "SELECT count(*) FROM Documents d JOIN Global g ON g.AssetId = d.AssetId "
         "AND g.ItemId = d.ItemId WHERE length(d.BinaryDoc) > 0"},
    };
    for (const Present& p : present)
        EXPECT_GT(db.count(QString::fromLatin1(p.sql)), 0) << p.what;
    EXPECT_GE(db.count("SELECT count(*) FROM TXBPlantCodes"), 24);
}

// The alerts and the item history have something to show under every setting.
TEST_F(DemoStoreContent, AlertsAndItemHistoryHaveContent) {
    Db db(s_path);
    // The part shared by the cases below. It ends in AND, so a condition has to follow. Where
    // ignoreoverdue2 is set it overrides ignoreoverdue: with 0 in the first and 1 in the second,
    // the report still counts as overdue.
    const QString overdue = QStringLiteral(
        "SELECT count(*) FROM Global g WHERE g.currep = 1 AND coalesce(g.ignoreoverdue2, "
        "g.ignoreoverdue, 0) <> 1 AND coalesce(g.ArchiveFlag, 0) <> 1 AND g.OverrideVisit <> 'v' "
        "AND g.insptype <> 'v' AND ");
    // Today is 18 March in this store, so five days of slack reach back to the 13th: a date of the
    // 14th lies within it, one of the 12th beyond. The "alone" cases rule out the other dates as
    // the cause. A missing NextWDate is read as 2099, since a comparison with NULL would drop the
    // row.
    struct Case {
        const char* what;
        QString condition;
    } const cases[] = {
        {"thorough date within five days of slack",
         "g.NextTDate < '2026-03-18' AND g.NextTDate >= '2026-03-13'"},
        {"thorough date beyond the slack", "g.NextTDate < '2026-03-13'"},
        {"interim date alone", "g.NextWDate < '2026-03-18' AND g.NextTDate >= '2026-03-18'"},
        {"planned exam alone", "g.NextExam < '2026-03-18' AND g.NextTDate >= '2026-03-18' AND "
                               "coalesce(g.NextWDate, '2099') >= '2026-03-18'"},
    };
    for (const Case& c : cases)
        EXPECT_GT(db.count(overdue + c.condition), 0) << c.what;
    // Severities are checked one by one, so that plenty of rows of one cannot hide the lack of
    // another. Actions with no value count as still open.
    for (int severity : {2, 3, 4})
        EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global WHERE CurRep = 1 AND "
                                          "Severity = %1 AND coalesce(ActionsComplete, 0) = 0")
                               .arg(severity)),
                  0)
            << severity;
    EXPECT_GT(db.count("SELECT count(*) FROM Global WHERE CurRep = 1 AND Severity >= 3 AND "
                       "ActionsComplete = 1"),
              0);
    // Assets examined for years: several reports each, over more than one year.
    EXPECT_GT(db.count("SELECT count(*) FROM (SELECT AssetId FROM Global GROUP BY AssetId "
                       "HAVING count(*) >= 3 AND max(ExamDate) > date(min(ExamDate), '+1 year'))"),
              0);
    // A PDF, a ZIP and a text, recognisable by their bytes and described by their extension.
    struct Doc {
        const char* suffix;
        // First bytes the stored document must have. The ZIP signature contains control characters
        // and is given with its length.
        QByteArray magic;
    } const docs[] = {
        {".pdf", "%PDF-"}, {".zip", QByteArray("PK\x03\x04", 4)}, {".txt", "Serviced"}};
    for (const Doc& d : docs) {
        // In the pattern the first percent sign is the wildcard of LIKE and the following %1 is
        // replaced by the suffix, which makes '%.pdf' for the first entry. Only documents stored
        // in the row are read, and only those of assets that have reports.
        const auto rows =
            db.rows(QStringLiteral("SELECT BinaryDoc, d.AssetId FROM Documents d "
                                   "WHERE d.Description LIKE '%%1' AND LinkNotBlob = 0 "
                                   "AND d.AssetId IN (SELECT AssetId FROM Global)")
                        .arg(QLatin1String(d.suffix)));
        // Has to be an ASSERT: taking the first row of an empty list on the next line would abort
        // the program.
        ASSERT_FALSE(rows.isEmpty()) << d.suffix;
        EXPECT_TRUE(rows.first().first().startsWith(d.magic)) << d.suffix;
    }
    EXPECT_GT(db.count("SELECT count(*) FROM (SELECT AssetId FROM Documents GROUP BY AssetId "
                       "HAVING count(*) >= 2)"),
              0);
}

TEST_F(DemoStoreContent, HtmlBodiesAreStoredReportsWithFooterForm) {
    Db db(s_path);
    // A body without PDF data is an HTML one; the PDF test below takes the complement.
    const auto bodies = db.rows("SELECT theHTML FROM ReportBodyData WHERE PDFData IS NULL");
    ASSERT_FALSE(bodies.isEmpty());
    QSet<QString> pictures;
    // The checks in the loop are ASSERTs, so the first bad body ends the test instead of repeating
    // the same failure for hundreds of others.
    for (const auto& row : bodies) {
        const QString html = QString::fromUtf8(row.first());
        ASSERT_TRUE(html.contains(QStringLiteral("<PAGE>")));
        const qsizetype form = html.indexOf(QStringLiteral("<FORM"));
        ASSERT_GE(form, 0);
        // Compared with the position of the opening tag, so a closing tag that is absent (-1) or
        // stands before the form fails as well.
        ASSERT_GT(html.indexOf(QStringLiteral("</FORM>")), form);
        ASSERT_TRUE(html.contains(QStringLiteral("<TEXTAREA NAME=\"Comments\"")));
        ASSERT_TRUE(html.contains(HtmlReportBuilder::logoTag()));
        ASSERT_TRUE(html.contains(HtmlReportBuilder::vuridTag()));
        ASSERT_TRUE(html.contains(QStringLiteral("<META NAME=\"FormType\" CONTENT=\"")));
        ASSERT_TRUE(html.contains(QStringLiteral("<META NAME=\"ExamDate\" CONTENT=\"")));
        ASSERT_TRUE(html.contains(QStringLiteral("<META NAME=\"ExamCaption\" CONTENT=\"")));
        // No single body has to show the three pictures. They are collected over the whole store,
        // and the set must be complete at the end.
        for (const char* p : {"AlderSig.JPG", "BirchSig.JPG", "VELStamp.JPG"}) {
            if (html.contains(QLatin1String(p)))
                pictures.insert(QLatin1String(p));
        }
    }
    EXPECT_EQ(pictures.size(), 3);
    // The pattern asks for both controls in one body, IgnoreOverdue ahead of RemoveActions. One
    // such body is enough.
    EXPECT_GT(db.count("SELECT count(*) FROM ReportBodyData WHERE PDFData IS NULL AND theHTML "
                       "LIKE '%NAME=\"IgnoreOverdue\"%NAME=\"RemoveActions\"%'"),
              0);
}

TEST_F(DemoStoreContent, PdfBodiesOpenAndCarryTheMarkers) {
    Db db(s_path);
    const auto bodies = db.rows("SELECT PDFData FROM ReportBodyData WHERE PDFData IS NOT NULL");
    ASSERT_FALSE(bodies.isEmpty());
    bool repeated = false;
    for (const auto& row : bodies) {
        const QByteArray& pdf = row.first();
        QPDF q;
        // By default QPDF tries to rebuild a damaged file and may open it after all. With recovery
        // off, a wrong cross-reference table makes the load fail.
        q.setAttemptRecovery(false);
        // QPDF reads from the given buffer without copying it, so the row must outlive q, as it
        // does here. The name is used in QPDF's messages; no file is opened.
        ASSERT_NO_THROW(q.processMemoryFile("r.pdf", pdf.constData(), size_t(pdf.size())));
        EXPECT_GE(QPDFPageDocumentHelper(q).getAllPages().size(), 1u);
        // The markers are searched in the raw bytes of the file, so they have to stand there
        // uncompressed and in Latin-1.
        for (const QString& m : PdfReportBuilder::markerTexts())
            ASSERT_TRUE(pdf.contains(m.toLatin1())) << m.toStdString();
        // At least one body must hold this marker more than once; the others may have it a single
        // time.
        repeated = repeated || pdf.count("+000051") > 1;
    }
    EXPECT_TRUE(repeated);
}

// The PDF view dresses a report by its date, internal id, report number and brand. The demo
// rows must reach every choice it can make.
TEST_F(DemoStoreContent, PdfRowsReachEveryDressingChoice) {
    Db db(s_path);
    const auto rows =
        db.rows("SELECT g.ReportId, g.VELRepId, g.ReportDate, coalesce(g.Brand, '') FROM Global g "
                "JOIN ReportBodies b ON b.ReportId = g.ReportId JOIN ReportBodyData d "
                "ON d.BodyId = b.BodyId WHERE length(d.PDFData) > 0");
    // The branches below work out which choice a row leads to and note it. At the end the sets
    // must equal the full lists of choices, so a choice that no demo row reaches shows up as a
    // missing name. A change to the view's rules has to be repeated here.
    QSet<QString> marks, letterheads, oldLogos;
    for (const auto& r : rows) {
        const qint64 reportId = r[0].toLongLong();
        const qint64 reportNo = r[1].toLongLong();
        const QByteArray date = r[2];
        const QString brand = QString::fromUtf8(r[3]);
        const QString b = brand.toUpper();
        // Compared as text, where "2015-11-01 00:00:00" is greater than the bare date: reports of
        // that day already belong to the newer kind. Newer reports get a mark and a letterhead,
        // older ones a logo.
        if (date >= "2015-11-01") {
            // Tested on the upper-case copy, so the letter case of the brand does not matter. Such
            // a report has no letterhead either, hence the jump to the next row.
            if (b.left(4) == QLatin1String("NONE")) {
                marks.insert(QStringLiteral("none"));
                continue;
            }
            // The order of the tests matters: a low internal id makes the mark legacy whatever the
            // brand says. After that the position of the suffix depends on the first word. For
            // "IRISH INAB" the four characters from index 6 are "INAB"; for brands not starting
            // with IRISH the suffix is looked for at index 8.
            if (reportId < 47607415)
                marks.insert(QStringLiteral("legacy"));
            else if (b.left(5) != QLatin1String("IRISH"))
                marks.insert(b.mid(8, 4) == QLatin1String("UKAS") ? QStringLiteral("ukas")
                                                                  : QStringLiteral("standard"));
            else
                marks.insert(b.mid(6, 4) == QLatin1String("INAB") ? QStringLiteral("irishinab")
                                                                  : QStringLiteral("irish"));
            // Chosen independently of the mark, so a legacy report gets its letterhead here too.
            // The date counts only for brands that are neither Varken nor Irish: midnight of 12
            // September 2023 is still british, the 13th is group.
            if (b.left(6) == QLatin1String("VARKEN"))
                letterheads.insert(QStringLiteral("varken"));
            else if (b.left(5) == QLatin1String("IRISH"))
                letterheads.insert(QStringLiteral("irish"));
            else if (date <= "2023-09-12 00:00:00")
                letterheads.insert(QStringLiteral("british"));
            else
                letterheads.insert(QStringLiteral("group"));
        } else if (brand.left(3) == QLatin1String("JXW")) {
            // For older reports the brand is compared as it is stored, not in upper case, so "jxw"
            // would not be taken for "JXW".
            oldLogos.insert(QStringLiteral("none"));
        } else if (brand.left(10) == QLatin1String("Varken Ins")) {
            oldLogos.insert(QStringLiteral("varken"));
        } else {
            // The report number decides here, not the internal id used above. 12500000 itself
            // counts as new.
            oldLogos.insert(reportNo < 12500000 ? QStringLiteral("old") : QStringLiteral("new"));
        }
    }
    EXPECT_EQ(marks, (QSet<QString>{"none", "legacy", "ukas", "standard", "irish", "irishinab"}));
    EXPECT_EQ(letterheads, (QSet<QString>{"varken", "irish", "british", "group"}));
    EXPECT_EQ(oldLogos, (QSet<QString>{"none", "varken", "old", "new"}));

    // Brands start with Varken and Irish in more than one letter case, and some are empty.
    EXPECT_GE(db.count("SELECT count(*) FROM (SELECT DISTINCT substr(Brand, 1, 6) FROM Global "
                       "WHERE upper(substr(Brand, 1, 6)) = 'VARKEN')"),
              2);
    // DISTINCT tells "Irish" from "IRISH" while upper() gathers both, so the count is the number
    // of spellings in the store.
    EXPECT_GE(db.count("SELECT count(*) FROM (SELECT DISTINCT substr(Brand, 1, 5) FROM Global "
                       "WHERE upper(substr(Brand, 1, 5)) = 'IRISH')"),
              2);
    EXPECT_GT(db.count("SELECT count(*) FROM Global WHERE Brand = ''"), 0);
}

TEST_F(DemoStoreContent, AccountsCanLogInWithTheirDocumentedPasswords) {
    Db db(s_path);
    const QList<DemoAccount> accounts = demoAccounts();
    ASSERT_FALSE(accounts.isEmpty());
    QSet<int> tpus;
    for (const DemoAccount& a : accounts) {
        SCOPED_TRACE(a.name.toStdString());
        EXPECT_GE(a.password.size(), 8);
        // The join makes an account without stored credentials give no row at all, which the size
        // check below catches before the row is indexed.
        const auto rows = db.rows(QStringLiteral("SELECT u.TPU, c.PasswordHash FROM Users u JOIN "
                                                 "UserCredentials c ON c.UserId = u.UId "
                                                 "WHERE u.Name = '%1'")
                                      .arg(a.name));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0][0].toInt(), a.tpu);
        const QString hash = QString::fromUtf8(rows[0][1]);
        EXPECT_TRUE(hash.startsWith(QStringLiteral("$argon2id$")));
        EXPECT_TRUE(PasswordHasher::verify(a.password, hash));
        // A wrong password has to be refused as well; otherwise a verify that accepted everything
        // would pass the line above.
        EXPECT_FALSE(PasswordHasher::verify(a.password + QStringLiteral("x"), hash));
        tpus.insert(a.tpu);
    }
    // The kinds of user the demo has to offer an account for. Further ones are allowed.
    for (int tpu : {10, 20, 21, 35, 50, 950, 998, 999, 1000})
        EXPECT_TRUE(tpus.contains(tpu)) << tpu;

    // Has to be the day the shared store was generated for, since the ages of the passwords are
    // laid out around it.
    const QDate today(2026, 3, 18);
    // Password age: current only when the newest row is less than 35 days old.
    const auto newest = [&](const char* name) {
        // max() gives one row even when the user has no history. Its value is then NULL, read as
        // "<null>", which does not parse and becomes an invalid date. Otherwise the first ten
        // characters are the day without the time.
        const auto r = db.rows(
            QStringLiteral("SELECT max(p.CreationDate) FROM PasswordManagement p JOIN Users u "
                           "ON u.UId = p.UserId WHERE u.Name = '%1'")
                .arg(QLatin1String(name)));
        return QDate::fromString(QString::fromLatin1(r[0][0].left(10)), Qt::ISODate);
    };
    // The same as newest plus 35 days being today or earlier. A password of 11 February 2026
    // reaches 18 March and has expired; one of 12 February reaches the 19th and would still be
    // current.
    EXPECT_LT(newest("expired").addDays(35), today.addDays(1));
    EXPECT_FALSE(newest("nohistory").isValid());
    EXPECT_GT(newest("customer10").addDays(35), today);
    EXPECT_EQ(db.count("SELECT PasswdPolicy FROM Users WHERE Name IN ('expired')"), 1);
    EXPECT_EQ(db.count("SELECT PasswdPolicy FROM Users WHERE Name IN ('nohistory')"), 1);
    EXPECT_EQ(db.count("SELECT PassLock FROM Users WHERE Name = 'locked'"), 1);
    // Exactly one account of this kind has a lock filter and one has an empty one, so both paths
    // can be tried.
    EXPECT_EQ(db.count("SELECT count(*) FROM Users WHERE TPU = 950 AND LockFilter <> ''"), 1);
    EXPECT_EQ(db.count("SELECT count(*) FROM Users WHERE TPU = 950 AND LockFilter = ''"), 1);
    EXPECT_EQ(db.count("SELECT count(*) FROM Users WHERE TPU >= 950 AND Filter <> ''"), 0);

    // A customer's filter and lock filter are valid conditions that find reports and policies.
    const auto c = db.rows("SELECT Filter, LockFilter, GroupId FROM Users "
                           "WHERE Name = 'customer21'");
    EXPECT_EQ(c[0][0], QByteArray(kDemoCustomerFilter));
    // The filter is put into the statement as a complete condition. A filter with a syntax error
    // makes the count -1 and fails here too.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE %1 AND g.CurRep = 1")
                           .arg(QString::fromUtf8(c[0][0]))),
              0);
    // Unlike the filter, the lock filter is appended to a condition with nothing in between, so
    // its text has to bring its own leading AND.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Location WHERE "
                                      "(length(ltrim(Policy)) > 0) %1")
                           .arg(QString::fromUtf8(c[0][1]))),
              0);
    // Its group has no status strings of its own, so it gets group 0's.
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM StatusStrings WHERE GroupCode = %1")
                           .arg(QString::fromLatin1(c[0][2]))),
              0);
}

// ---------------------------------------------------------------------------------------------
// Date spread: whatever "today" is, the client's date-driven lists have rows.

class DemoStoreDates : public testing::TestWithParam<QDate> {};

// Runs once for every date in the list at the end of the suite. With only 300 reports, the
// generator has to spread its dates on purpose for the lists to be filled; chance alone would not
// do.
TEST_P(DemoStoreDates, ListsHaveContentAroundToday) {
    QTemporaryDir dir;
    DemoOptions o;
    o.seed = 5;
    o.items = 300;
    o.today = GetParam();
    const QString path = generate(dir, QStringLiteral("s.sqlite"), o);
    Db db(path);
    const QString today = iso(o.today);
    // Conditions shared by several queries. They carry their own AND and spaces, so they can be
    // put in the middle of a statement or at its end.
    const QString live = QStringLiteral(" AND coalesce(g.ArchiveFlag, 0) <> 1 ");
    const QString notIgnored =
        QStringLiteral(" AND coalesce(g.ignoreoverdue2, g.ignoreoverdue, 0) <> 1 ");

    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g JOIN nameaddr n "
                                      "ON n.ReportId = g.ReportId WHERE g.ReportRec >= '%1'")
                           .arg(today) +
                       live),
              0)
        << "received today";
    // The fourteen days before today, without today itself. Rows on at least two different days
    // are needed, so that the list does not collapse into a single date.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(DISTINCT date(g.ReportRec)) FROM Global g "
                                      "WHERE g.ReportRec >= '%1' AND g.ReportRec < '%2'")
                           .arg(iso(o.today.addDays(-14)), today)),
              1)
        << "received in the last days";
    // Counts from midnight of the following day, so a report received late today is still fine.
    EXPECT_EQ(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.ReportRec >= '%1'")
                           .arg(iso(o.today.addDays(1)))),
              0)
        << "nothing received after today";
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.currep = 1 %1 %2 "
                                      "AND g.OverrideVisit <> 'v' AND g.insptype <> 'v' "
                                      "AND g.NextTDate < '%3'")
                           .arg(notIgnored, live, today)),
              0)
        << "overdue";
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.currep = 1 %1 %2 "
                                      "AND (g.OverrideVisit = 'v' OR g.InspType = 'v')")
                           .arg(notIgnored, live)),
              0)
        << "not available";
    // Where actionscomplete2 is set it overrides actionscomplete, and if both are missing the
    // actions count as open.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.severity BETWEEN 3 "
                                      "AND 4 AND coalesce(g.actionscomplete2, "
                                      "g.actionscomplete, 0) <> 1 AND g.currep = 1") +
                       live),
              0)
        << "actions";
    // The graph counts by year*100+month: several of the next twelve months have examinations
    // due, both thorough and of other kinds.
    const QDate next = o.today.addMonths(1);
    const QDate last = o.today.addMonths(12);
    // For 18 March 2026 the range is 202604 to 202703. It runs across the year's end without
    // trouble, because numbers such as 202613 do not occur as months.
    const int from = next.year() * 100 + next.month();
    const int to = last.year() * 100 + last.month();
    EXPECT_GE(db.count(QStringLiteral("SELECT count(DISTINCT g.NextTMonth) FROM Global g "
                                      "WHERE g.currep = 1 AND g.NextTMonth BETWEEN %1 AND %2")
                           .arg(from)
                           .arg(to)),
              6);
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.currep = 1 "
                                      "AND g.NextWMonth BETWEEN %1 AND %2")
                           .arg(from)
                           .arg(to)),
              0);
    // Looks for a planned date that repeats neither of the other two. A missing NextWDate becomes
    // an empty text, since a comparison with NULL would lose the row.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.currep = 1 AND "
                                      "g.NextExam > '%1' AND g.NextExam <> g.NextTDate AND "
                                      "g.NextExam <> coalesce(g.NextWDate, '')")
                           .arg(today)),
              0)
        << "planned examinations";
    // The dates view lists by examination day.
    EXPECT_GT(db.count(QStringLiteral("SELECT count(*) FROM Global g WHERE g.ExamDate >= '%1' "
                                      "AND g.ExamDate < '%2'")
                           .arg(iso(QDate(o.today.year(), o.today.month(), 1)),
                                iso(QDate(o.today.year(), o.today.month(), 1).addMonths(1)))),
              0)
        << "examinations this month";
}

// The second date is the first day of a year and of a month: the days before it lie in the
// previous year, and the current month has only just begun.
INSTANTIATE_TEST_SUITE_P(
    Todays, DemoStoreDates, testing::Values(QDate(2026, 3, 18), QDate(2024, 1, 1)),
    [](const testing::TestParamInfo<QDate>& info) {
        // GoogleTest takes letters, digits and underscores in these names, so the date is written
        // without dashes: d20260318. The quoted d is a literal letter to Qt, not the day.
        return info.param.toString(QStringLiteral("'d'yyyyMMdd")).toStdString();
    });

// ---------------------------------------------------------------------------------------------

TEST(DemoStore, SameSeedSameContentOtherSeedOther) {
    // Two stores from equal options and a third that differs in the seed alone. The date is set
    // explicitly, so the result does not depend on the day the test runs.
    QTemporaryDir dir;
    DemoOptions o;
    o.items = 250;
    o.today = QDate(2025, 6, 30);
    o.seed = 42;
    const QString a = generate(dir, QStringLiteral("a.sqlite"), o);
    const QString b = generate(dir, QStringLiteral("b.sqlite"), o);
    o.seed = 43;
    const QString c = generate(dir, QStringLiteral("c.sqlite"), o);
    Db da(a), db(b), dc(c);
    // Compared table by table, so a failure names the table in which the two runs drifted apart.
    for (const char* t :
         {"Global", "nameaddr", "Comments", "tackle", "ReportBodyData", "ReportBodies", "Location",
          "AltComments", "UserSeen", "Users", "Documents"}) {
        EXPECT_EQ(da.hashTable(t), db.hashTable(t)) << t;
    }
    EXPECT_NE(da.hashTable("Global"), dc.hashTable("Global"));
    EXPECT_NE(da.hashTable("nameaddr"), dc.hashTable("nameaddr"));
}

TEST(DemoStore, RefusesExistingFileAndReportsProgress) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.sqlite"));
    {
        // The block closes the file, which writes the bytes to disk before the generator meets it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    DemoOptions o;
    o.items = 30;
    QString error;
    EXPECT_FALSE(generateDemoStore(path, o, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));

    // A folder that does not exist: a failure with a reason, and nothing left behind.
    const QString nowhere = dir.filePath(QStringLiteral("missing/store.sqlite"));
    // Emptied so that the check below sees the reason for this failure and not the one left from
    // the refusal above.
    error.clear();
    EXPECT_FALSE(generateDemoStore(nowhere, o, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(nowhere));
    // The target's name with ".part" is checked as well, so a half-built store may not remain
    // under that name either.
    EXPECT_FALSE(QFile::exists(nowhere + QStringLiteral(".part")));

    const QString fresh = dir.filePath(QStringLiteral("fresh.sqlite"));
    QList<int> seen;
    ASSERT_TRUE(generateDemoStore(fresh, o, &error, [&](int p) { seen << p; }))
        << error.toStdString();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last(), 100);
    // Progress may repeat a value but not fall back. The emptiness check above has to come first,
    // because last() needs an element.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_FALSE(QFile::exists(fresh + QStringLiteral(".part")));
    Db db(fresh);
    EXPECT_EQ(db.count("SELECT count(*) FROM Global"), 30);
    // The store is handed over with secondary indexes in place.
    EXPECT_GT(db.count("SELECT count(*) FROM sqlite_master WHERE type = 'index' "
                       "AND name = 'ix_global_reportrec'"),
              0);
}

TEST(DemoRegister, RegisterOnlyAssetsFollowTheLargestReportedAsset) {
    // A store of more than 90,000 items gives reported assets the ids the register-only ones
    // start at by default: they must not collide (a million-item store failed to build).
    sqlite3* db = nullptr;
    // The database lives in memory, and the register's tables come from the real schema
    // statements. Global is made by hand further down, with the columns listed there.
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const std::string& sql : qd::server::registerTableStatements())
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    // The two reported assets sit at the default start itself and five above it. Numbering that
    // ignored them would meet a taken id with its very first asset.
    const int reported = qd::server::demo::kFirstUnreportedAssetId + 5;
    const std::string global =
        "CREATE TABLE Global (ReportId INTEGER, CurRep INTEGER, AssetId INTEGER, FernLocId "
        "INTEGER, ItemId TEXT, UserRef TEXT, UserRef2 TEXT, UserRef3 TEXT, UserRef4 TEXT, "
        "UserRef5 TEXT, ItemDescription TEXT, Manufacturer TEXT, MakersNo TEXT, ExamDate TEXT, "
        "PMajor TEXT, PMinor TEXT, TFreq INTEGER, WFreq INTEGER, Severity INTEGER, NextTDate "
        "TEXT, NextWDate TEXT, NextExam TEXT, LastExam TEXT, PNACount INTEGER);"
        "INSERT INTO Global (ReportId, CurRep, AssetId, FernLocId, ItemId) VALUES (1, 1, " +
        std::to_string(reported) + ", 7, 'A1'), (2, 1, " +
        std::to_string(qd::server::demo::kFirstUnreportedAssetId) + ", 7, 'A2');";
    ASSERT_EQ(sqlite3_exec(db, global.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

    const std::vector<qd::server::demo::Policy> policies{
        {QStringLiteral("P1001"), QStringLiteral("Client"), {}, {}, {}}};
    qd::server::demo::Location site;
    // Matches the FernLocId of both rows in Global, which ties the reported assets to this one
    // location.
    site.fernLocId = 7;
    site.name = QStringLiteral("Works");
    QString why;
    ASSERT_TRUE(qd::server::demo::writeRegister(db, policies, {site}, &why)) << why.toStdString();

    // Gives -1 if there is no row to read. A statement that failed to compile ends the same way,
    // since stepping null does not yield a row.
    auto count = [&](const std::string& where) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = "SELECT COUNT(*) FROM FernAssets WHERE " + where;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    };
    EXPECT_EQ(count("VELItemNumber IN ('A1', 'A2')"), 2) << "reported assets keep their ids";
    // The expected number of assets beyond the reported ones. They are counted by id above the
    // largest reported one, so the check fails if some were numbered from the default start: ids
    // up to five above it would not be counted.
    const int registerOnly = 1 + qd::server::demo::kPlantStoreAssets + 3;
    EXPECT_EQ(count("AssetInternalId > " + std::to_string(reported)), registerOnly);
    // The item number is a running number of its own and must not shift when the ids start higher.
    EXPECT_EQ(count("VELItemNumber = 'N000001'"), 1) << "numbered from 1 wherever the ids start";
    sqlite3_close(db);
}
