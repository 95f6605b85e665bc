// Issuing a written scheme against the real server on a small demo register: the scheme becomes
// a report of the asset that the item history's query lists and the report fetch delivers, the
// attachment a document of the asset; every refusal leaves the store as it was.

#include "AssetServerFixture.h"

#include "appserver/demo/DemoStore.h"
#include "appserver/demo/RegisterWriter.h"
#include "appserver/server/AppServer.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/SchemeIssueMethods.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

using namespace qd::protocol;
using qd::server::AppServer;
using qd::server::AppServerOptions;
using qd::server::SchemeIssueMethods;

namespace {

const QString kIssue = QStringLiteral("AstaDataModule.TXB_CreateIssueReport");
// The refusal cases below cut this to its first 40 bytes: the header line, the object line and the
// dictionary take 38, so the cut falls after the "en" of "endobj" and the closing %%EOF is lost.
// Shortening the first lines would move that cut, so check the truncated case after editing.
const QByteArray kPdf("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< >>\n%%EOF\n");

// Every test gets its own server start through SetUp. The tests call the server as a logged-in
// user and then check the outcome with direct store queries, so a wrong answer and a wrong write
// show up separately.
class SchemeIssueTest : public AssetServerFixture {
protected:
    void SetUp() override {
        startServer({QStringLiteral("qd-scheme-test-store-"), 300, 7}, "customer35", // P1001, P1002
                    "client01"); // P1005 and R1006
        // A fatal assertion in a helper ends only the helper, so SetUp has to stop itself here
        // before it queries a store that may not be up.
        if (HasFatalFailure())
            return;
        // MIN picks the same asset on every run. An aggregate yields one row even when nothing
        // matches, with a null that converts to 0, so the check for a positive id is what catches
        // a register without P1001.
        const auto rows = storeRows("SELECT MIN(AssetId) FROM Global WHERE PolNo = 'P1001'");
        ASSERT_FALSE(rows.isEmpty());
        asset = rows.first().value(0).toLongLong();
        ASSERT_GT(asset, 0);
    }

    // The parameters as the scheme dialog sends them.
    QList<Param> issueParams(const Login& who, qint64 assetId, const QByteArray& pdf,
                             const QVariant& zip = {}) const {
        // The user id goes out negated, while FetchReportPDFV4 and the audit rows below use the
        // positive one. Without a zip, the file name is empty and the blob is a typed null, so the
        // parameter list has the same eleven names either way.
        return {Param::text("Token", token),
                Param::integer("UserId", -who.uid),
                Param::integer("AssetId", assetId),
                Param::text("FormName", "PRESS-WENK"),
                Param::integer("ThorFreq", 26),
                Param::integer("InterimFreq", 13),
                Param::text("Comment", "Vessel re-rated\r\n"),
                Param::text("ZipFilename", zip.isNull() ? QString() : QString("drawings.zip")),
                Param::text("PDFFilename", "scheme.pdf"),
                zip.isNull() ? Param::null("ZipBlob", FieldType::Binary)
                             : Param::binary("ZipBlob", zip.toByteArray()),
                Param::binary("PDFBlob", pdf)};
    }
    Response issue(const Login& who, const QList<Param>& params) const {
        return call(who, kIssue, params);
    }
    // A refusal still counts as an answered call: ok is true, this holds the text "False" and
    // ErrorString gives the reason. Check ok first, because a failed call reports through
    // errorCode instead.
    static QString success(const Response& r) { return r.outputValue("Success").toString(); }
    static QString error(const Response& r) { return r.outputValue("ErrorString").toString(); }

    qint64 asset = 0;
};

TEST_P(SchemeIssueTest, SchemeBecomesAReportOfTheAssetAndTheAttachmentADocument) {
    // Taken before any issue, so that the comparison further down can show that neither scheme
    // displaced the current report.
    const QString current = storeValue(
        QString("SELECT ReportId FROM Global WHERE AssetId = %1 AND CurRep = 1").arg(asset));
    // The demo register may already hold documents for this asset, so the later check compares
    // against this count plus one rather than a fixed number.
    const QString documentsBefore =
        storeValue(QString("SELECT COUNT(*) FROM Documents WHERE AssetId = %1").arg(asset));
    const QByteArray zip("PK\x03\x04 attachment bytes", 24);

    Response r = issue(customer, issueParams(customer, asset, kPdf));
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(success(r), "True") << error(r).toStdString();
    // The extra bytes after the end marker keep the PDF acceptable but make it differ from the
    // first, so a fetch that mixed up the two reports would be noticed.
    r = issue(customer, issueParams(customer, asset, kPdf + "more", zip));
    ASSERT_TRUE(r.ok) << r.errorMessage.toStdString();
    EXPECT_EQ(success(r), "True") << error(r).toStdString();

    // The item history's own query (through the customer's row scope) lists both.
    const Response history =
        client()
            .query(customer.session,
                   QString("SELECT g.ReportId, g.FormName, g.PolNo, g.ItemId, g.TFreq, g.WFreq, "
                           "g.CurRep FROM global g INNER JOIN nameaddr n ON g.ReportId = "
                           "n.ReportId WHERE coalesce(g.archiveflag,0) <> 1 AND g.AssetId = %1 "
                           "AND g.FormName = 'PRESS-WENK' ORDER BY g.ReportId")
                       .arg(asset))
            .response;
    ASSERT_TRUE(history.ok) << history.errorMessage.toStdString();
    // This must be fatal, since the loops below index both rows. The inner join means that a
    // scheme without its nameaddr row would be missing here too.
    ASSERT_EQ(history.rows.size(), 2);
    const QString item = storeValue(
        QString("SELECT VELItemNumber FROM FernAssets WHERE AssetInternalId = %1").arg(asset));
    // Values follow the select list: ThorFreq 26 arrives in TFreq, InterimFreq 13 in WFreq, and
    // CurRep stays 0 for both schemes.
    for (const QVariantList& row : history.rows) {
        EXPECT_EQ(row.value(2).toString(), "P1001");
        EXPECT_EQ(row.value(3).toString(), item);
        EXPECT_EQ(row.value(4).toInt(), 26);
        EXPECT_EQ(row.value(5).toInt(), 13);
        EXPECT_EQ(row.value(6).toInt(), 0);
    }
    // The examinations still decide what is current.
    EXPECT_EQ(
        storeValue(
            QString("SELECT ReportId FROM Global WHERE AssetId = %1 AND CurRep = 1").arg(asset)),
        current);

    // Each scheme opens as its own PDF.
    const QByteArray expected[] = {kPdf, kPdf + "more"};
    // Pairing by index relies on the history being ordered by ReportId and on the second issue
    // getting the higher id.
    for (int i = 0; i < 2; ++i) {
        const Response pdf =
            client()
                .method(customer.session, "AstaDataModule.FetchReportPDFV4",
                        {Param::integer("ReportId", history.rows[i].value(0).toLongLong()),
                         Param::integer("VELRepId", 0), Param::integer("UserId", customer.uid)})
                .response;
        ASSERT_TRUE(pdf.ok) << pdf.errorMessage.toStdString();
        EXPECT_EQ(pdf.outputValue("PDFData").toByteArray(), expected[i]);
    }

    // Only the second issue brought a document, under the asset's policy and item number.
    EXPECT_EQ(
        storeValue(QString("SELECT COUNT(*) FROM Documents WHERE AssetId = %1").arg(asset)).toInt(),
        documentsBefore.toInt() + 1);
    // The newest entry is the attachment just issued. The blob is compared as hex text, and since
    // PostgreSQL's encode gives lower case and SQLite's hex upper case, the former is raised to
    // match.
    const auto doc =
        storeRows(QString("SELECT ItemId, PolicyNo, Description, LinkNotBlob, UNC, %1 FROM "
                          "Documents WHERE AssetId = %2 ORDER BY EntryNo DESC LIMIT 1")
                      .arg(GetParam() == FixtureStore::Postgres ? "upper(encode(BinaryDoc, 'hex'))"
                                                                : "hex(BinaryDoc)")
                      .arg(asset));
    ASSERT_EQ(doc.size(), 1);
    EXPECT_EQ(doc[0], (QStringList{item, "P1001", "drawings.zip", "0", "drawings.zip",
                                   QString::fromLatin1(zip.toHex().toUpper())}));
    const auto audit = storeRows(QString("SELECT UserId, Reason FROM FernAudit WHERE Action = "
                                         "'IssueScheme' AND AssetInternalId = %1 ORDER BY EntryNo")
                                     .arg(asset));
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0][0].toLongLong(), customer.uid);
    // The dialog's trailing line break is gone from the stored reason, and the "with" part appears
    // only when there is an attachment.
    EXPECT_EQ(audit[0][1], "scheme.pdf: Vessel re-rated");
    EXPECT_EQ(audit[1][1], "scheme.pdf with drawings.zip: Vessel re-rated");
    // The server's own insert of the attachment is audited once, as the issue, not again as an
    // attach by client SQL.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM FernAudit WHERE Action <> 'IssueScheme'"), "0");
}

TEST_P(SchemeIssueTest, RefusalsChangeNothing) {
    // The list is taken by value, so each case alters its own copy and the shared valid list stays
    // intact. A name that isn't in the list changes nothing.
    const auto set = [](QList<Param> p, const QString& name, const Param& value) {
        for (Param& x : p)
            if (x.name == name)
                x = value;
        return p;
    };
    const auto without = [](QList<Param> p, const QString& name) {
        p.removeIf([&](const Param& x) { return x.name == name; });
        return p;
    };
    const QList<Param> good = issueParams(customer, asset, kPdf);
    // Each case departs from a valid request in one respect, so the expected text points to one
    // rule. Another customer's asset and the unknown id -1 get the same wording. The path
    // "C:\docs\" ends in a separator and leaves no file name.
    const struct {
        const char* name;
        Login who;
        QList<Param> params;
        const char* errorPart; // in "ErrorString", or the error code of a failed call
        bool failedCall;
    } cases[] = {
        {"zip as pdf", customer, set(good, "PDFBlob", Param::binary("PDFBlob", "PK\x03\x04zip")),
         "not a PDF", false},
        {"truncated pdf", customer, set(good, "PDFBlob", Param::binary("PDFBlob", kPdf.left(40))),
         "incomplete", false},
        {"empty pdf", customer, set(good, "PDFBlob", Param::binary("PDFBlob", "")), "empty", false},
        {"another's asset", other, issueParams(other, asset, kPdf), "not in your asset register",
         false},
        {"unknown asset", customer, issueParams(customer, -1, kPdf), "not in your asset register",
         false},
        {"blank reason", customer, set(good, "Comment", Param::text("Comment", " \r\n")), "reason",
         false},
        {"negative frequency", customer,
         set(good, "InterimFreq", Param::integer("InterimFreq", -1)), "between 0 and", false},
        {"other form", customer, set(good, "FormName", Param::text("FormName", "PS1")),
         "cannot be issued", false},
        {"nameless attachment", customer,
         set(issueParams(customer, asset, kPdf, QByteArray("x")), "ZipFilename",
             Param::text("ZipFilename", "C:\\docs\\")),
         "no file name", false},
        {"another user id", customer, set(good, "UserId", Param::integer("UserId", -other.uid)),
         "refused", true},
        {"no token", customer, without(good, "Token"), "token", true},
    };
    for (const auto& c : cases) {
        const Response r = issue(c.who, c.params);
        // Here errorPart must equal the error code exactly, whereas for a refusal it need only
        // occur somewhere in ErrorString.
        if (c.failedCall) {
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.errorCode, c.errorPart) << c.name;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.name << ": " << r.errorMessage.toStdString();
        EXPECT_EQ(success(r), "False") << c.name;
        EXPECT_TRUE(error(r).contains(c.errorPart)) << c.name << ": " << error(r).toStdString();
    }
    // Checked once after all cases, which works because the store starts with no such report or
    // audit row. A failure here doesn't tell which case wrote something.
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM Global WHERE FormName = 'PRESS-WENK'"), "0");
    EXPECT_EQ(storeValue("SELECT COUNT(*) FROM FernAudit WHERE Action = 'IssueScheme'"), "0");
}

// Needs no server, so it is a plain test that runs once. Both separators count on every platform:
// "..\..\x.zip" gives "x.zip", and an empty path stays empty.
TEST(SchemeIssueNames, NamePartDropsEitherKindOfFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Schemes\\V-101.pdf", "V-101.pdf"},
        {"/home/u/scheme.pdf", "scheme.pdf"},
        {"..\\..\\x.zip", "x.zip"},
        {"plain.pdf", "plain.pdf"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SchemeIssueMethods::namePart(in), out) << in;
}

// Parameterised tests run only once instantiated. The parameter is the store kind that GetParam
// returns when the blob expression is chosen above.
QD_ASSET_CASES_ON_BOTH_STORES(SchemeIssueTest);

} // namespace
