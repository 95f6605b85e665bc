/*
 * Issues a written scheme for an asset by storing an uploaded PDF as a new report. registerWith()
 * puts the method into the dispatcher's table, and createIssueReport() then works in two stages.
 * The first checks the parameters without touching the database; the second is a callback run by
 * the store, which reads the asset, checks that the user may see its policy, and inserts the
 * report with its address, body, optional attachment and audit entry. The callback stops at the
 * first failing statement. Problems with the submitted scheme come back as an outcome with a
 * message, while database errors are passed on as failed responses.
 */
#include "appserver/server/SchemeIssueMethods.h"

#include "appserver/server/AssetCallRules.h"
#include "appserver/server/MethodParams.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/Store.h"

#include <QDateTime>

namespace qd::server {

using protocol::FieldType;
using protocol::Param;
using protocol::Request;
using protocol::Response;

using namespace asset_calls;

namespace {

// Incoming names are compared with this without case, but the report is stored with this spelling.
constexpr const char* kFormName = "PRESS-WENK";
// Bounds both inspection frequencies, 100 years at most; 0 is accepted.
constexpr qint64 kMaxFrequency = 1200; // months
constexpr int kMaxComment = 8000;

// Reads from the first row. A missing row and an unknown column both give a null value, so callers
// can read from an empty result without testing it first. A misspelt column name therefore shows
// up only as a NULL in the new report.
QVariant cell(const Response& r, const char* column) {
    const int i = r.columnIndex(QLatin1String(column));
    return r.rows.isEmpty() || i < 0 ? QVariant() : r.rows.first().value(i);
}

// What the new report takes from the asset and its location, and from the asset's latest
// report when it has one (the report family, district, brand and the client's address).
struct AssetFacts {
    // After readFacts() stops early, the later members simply have no rows, and cell() reads them
    // as null.
    Response asset;
    Response latest;
    Response address;
};

// An ok result does not mean that the asset was found: the caller must still look at the rows of
// f.asset. Each query depends on the one before, so the first that fails or finds nothing ends the
// reading, and its response is returned.
Response readFacts(StoreConnection& c, qint64 assetId, AssetFacts& f) {
    // The inner join makes an asset without a location row count as not found, just like a deleted
    // one.
    f.asset =
        c.query(QStringLiteral("SELECT a.VELItemNumber, a.ItemUserField1, a.ItemDescription, "
                               "a.Manufacturer, a.SerialNumber, a.LocationInternalId, l.PolicyNo, "
                               "l.LocationName, l.LocationAddress1, l.LocationAddress2 "
                               "FROM FernAssets a JOIN FernLocations l "
                               "ON l.LocationInternalId = a.LocationInternalId "
                               "WHERE a.AssetInternalId = :Id AND a.Deleted = 0"),
                {Param::integer(QStringLiteral("Id"), assetId)}, 1);
    if (!f.asset.ok || f.asset.rows.isEmpty())
        return f.asset;
    // Latest means the highest ReportId, not the newest date: of reports 812 and 940, 940 is
    // taken. Schemes issued here count as well, since they are stored in Global with the AssetId,
    // so the copied fields pass on from one issue to the next.
    f.latest = c.query(QStringLiteral("SELECT ReportId, ReportType, LocId, District, Brand, "
                                      "AccountNo, Discipline FROM Global WHERE AssetId = :Id "
                                      "ORDER BY ReportId DESC LIMIT 1"),
                       {Param::integer(QStringLiteral("Id"), assetId)}, 1);
    if (!f.latest.ok || f.latest.rows.isEmpty())
        return f.latest;
    f.address =
        c.query(QStringLiteral("SELECT ClientName, Address1, Address2, AttentionOf, "
                               "LocRef1, LocRef2 FROM nameaddr WHERE ReportId = :Id"),
                {Param::integer(QStringLiteral("Id"), cell(f.latest, "ReportId").toLongLong())}, 1);
    return f.address;
}

// Keeps a null as a typed NULL; converting it directly would store an empty string instead.
Param textOf(const char* name, const QVariant& v) {
    return v.isNull() ? Param::null(QLatin1String(name), FieldType::Text)
                      : Param::text(QLatin1String(name), v.toString());
}

// As textOf(), but here the direct conversion would turn a null into 0, which could pass for a
// real number.
Param integerOf(const char* name, const QVariant& v) {
    return v.isNull() ? Param::null(QLatin1String(name), FieldType::Integer)
                      : Param::integer(QLatin1String(name), v.toLongLong());
}

} // namespace

SchemeIssueMethods::SchemeIssueMethods(Store& store)
    : m_store(store) {}

// Returns an empty string when nothing is wrong. Only the start and the last 1024 bytes are looked
// at, which catches other file types and uploads cut short; the content between is not examined.
QString SchemeIssueMethods::pdfProblem(const QByteArray& bytes) {
    if (!bytes.startsWith("%PDF-"))
        return QStringLiteral("The scheme is not a PDF file (it does not begin with \"%PDF-\").");
    // Writers may add a little after the marker (line ends, padding), never much.
    if (!bytes.right(1024).contains("%%EOF"))
        return QStringLiteral("The scheme PDF is incomplete (it has no end-of-file marker).");
    return {};
}

// Cuts at either kind of slash, because a client may send a Windows path: "C:\Schemes\boiler.pdf"
// becomes "boiler.pdf". Without a slash the search gives -1 and the whole name is kept. A path
// that ends in a slash leaves an empty name, which createIssueReport() refuses where a name is
// needed.
QString SchemeIssueMethods::namePart(const QString& fileName) {
    const qsizetype slash =
        qMax(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
    return fileName.mid(slash + 1).trimmed().left(200);
}

Response SchemeIssueMethods::createIssueReport(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    const qint64 uid = p.integer(QStringLiteral("UserId"));
    const qint64 assetId = p.integer(QStringLiteral("AssetId"));
    const QString formName = p.text(QStringLiteral("FormName"));
    const qint64 thorFreq = p.integer(QStringLiteral("ThorFreq"));
    const qint64 interimFreq = p.integer(QStringLiteral("InterimFreq"));
    // The parameters from here on have fallbacks, so leaving one out is not an error of the call
    // as such. The checks below then refuse what is really required with a message the user can
    // read.
    const QString comment = p.textOr(QStringLiteral("Comment"), QString());
    const QString zipName = namePart(p.textOr(QStringLiteral("ZipFilename"), QString()));
    const QString pdfName = namePart(p.textOr(QStringLiteral("PDFFilename"), QString()));
    const QByteArray zip = p.binaryOr(QStringLiteral("ZipBlob"), QByteArray());
    const QByteArray pdf = p.binaryOr(QStringLiteral("PDFBlob"), QByteArray());
    // Tested once after all reads; the values must not be used before this point.
    if (!p.ok())
        return p.failure();
    // A session of user 57 must send -57 here.
    if (-uid != s.userId) // the TXB_ methods name their user negated
        return refused(QStringLiteral("The user id of the call is not the logged-in user."));

    if (formName.compare(QLatin1String(kFormName), Qt::CaseInsensitive) != 0)
        return outcome(false, QStringLiteral("Form \"%1\" cannot be issued here; only written "
                                             "schemes (%2) can.")
                                  .arg(formName.left(40), QLatin1String(kFormName)));
    // Comes before pdfProblem(), which would otherwise report an empty upload as not being a PDF.
    if (pdf.isEmpty())
        return outcome(false, QStringLiteral("The scheme PDF is empty."));
    if (const QString why = pdfProblem(pdf); !why.isEmpty())
        return outcome(false, why);
    if (pdfName.isEmpty())
        return outcome(false, QStringLiteral("The scheme PDF has no file name."));
    if (thorFreq < 0 || thorFreq > kMaxFrequency || interimFreq < 0 || interimFreq > kMaxFrequency)
        return outcome(false, QStringLiteral("Inspection frequencies must be between 0 and %1 "
                                             "months.")
                                  .arg(kMaxFrequency));
    // Spaces alone do not count as a reason. The report stores the comment as it was sent, while
    // the audit entry takes it trimmed.
    if (comment.trimmed().isEmpty())
        return outcome(false, QStringLiteral("A reason for the issue is required."));
    if (comment.size() > kMaxComment)
        return outcome(false, QStringLiteral("The reason for the issue is longer than %1 "
                                             "characters.")
                                  .arg(kMaxComment));
    // The test is for null, not for empty: a call without a ZipBlob has no attachment, and a file
    // name sent alone is ignored. A blob that is empty but not null still counts as an attachment
    // and needs a name.
    const bool withAttachment = !zip.isNull();
    if (withAttachment && zipName.isEmpty())
        return outcome(false, QStringLiteral("The attachment has no file name."));

    // Carries the message out of the callback, so that a refusal can be told from a database error
    // afterwards.
    QString refusal;
    const Response done = m_store.trusted([&](StoreConnection& c) {
        AssetFacts f;
        if (Response q = readFacts(c, assetId, f); !q.ok)
            return q;
        const QString policy = cell(f.asset, "PolicyNo").toString();
        // A missing asset and one under a policy outside the session's scope get the same message,
        // so the answer does not reveal which asset numbers exist. A session without a scope is
        // refused too. This check must stay ahead of the inserts.
        if (f.asset.rows.isEmpty() || !s.scope || !s.scope->allowsPolicy(policy.toStdString())) {
            refusal = QStringLiteral("Asset %1 is not in your asset register.").arg(assetId);
            return Response::failure(QStringLiteral("refused"), refusal);
        }
        // The next numbers follow the highest in use: 940 gives 941, and an empty table gives 1.
        // The three numbers are counted separately and need not agree. Reading them and inserting
        // with them must stay in the same callback, because another insert in between could take
        // the same number.
        const Response ids = c.query(QStringLiteral("SELECT COALESCE(MAX(ReportId), 0) + 1, "
                                                    "COALESCE(MAX(VELRepId), 0) + 1 FROM Global"),
                                     {}, 1);
        const Response body = c.query(
            QStringLiteral("SELECT COALESCE(MAX(BodyId), 0) + 1 FROM ReportBodyData"), {}, 1);
        if (!ids.ok || !body.ok)
            return ids.ok ? body : ids;
        const qint64 reportId = ids.rows.first().value(0).toLongLong();
        const qint64 velRepId = ids.rows.first().value(1).toLongLong();
        const qint64 bodyId = body.rows.first().value(0).toLongLong();
        // Taken once, so that the dates of the report and the audit entry agree.
        const QDateTime now = QDateTime::currentDateTime();
        const QVariant location = cell(f.asset, "LocationInternalId");
        const QVariant itemId = cell(f.asset, "VELItemNumber");

        // Not the current report: the asset's due dates still come from its examinations.
        Response w = c.exec(
            QStringLiteral(
                "INSERT INTO Global (ReportId, ReportType, VELRepId, CurRep, LocId, Severity, "
                "ArchiveFlag, ReportRec, ExamDate, ReportDate, ItemDescription, Manufacturer, "
                "MakersNo, District, PolNo, ItemId, UserRef, Examination, Condition, "
                "ActionsComplete, IgnoreOverdue, InspType, NextInspType, Frequency, "
                "CommentsFlag, Comments, InsertedWhen, InActive, OldCur, OldOver, OldAction, "
                "Linked, AssetId, Brand, FormName, FernLocId, TFreq, WFreq, AccountNo, PNACount, "
                "CurPolNo, CurFernLocId, Discipline) VALUES (:ReportId, :ReportType, :VELRepId, "
                "0, :LocId, 1, 0, :Now, :Now, :Now, :Description, :Maker, :MakersNo, :District, "
                ":PolNo, :ItemId, :UserRef, :Examination, 'Written scheme issued', 0, 0, 'T', "
                "'T', :Frequency, 0, :Comments, :Now, 0, 0, 0, 0, 0, :AssetId, :Brand, :Form, "
                ":FernLocId, :TFreq, :WFreq, :AccountNo, 0, :PolNo, :FernLocId, :Discipline)"),
            {Param::integer(QStringLiteral("ReportId"), reportId),
             integerOf("ReportType", cell(f.latest, "ReportType")),
             Param::integer(QStringLiteral("VELRepId"), velRepId),
             integerOf("LocId", cell(f.latest, "LocId")),
             Param::dateTime(QStringLiteral("Now"), now),
             textOf("Description", cell(f.asset, "ItemDescription")),
             textOf("Maker", cell(f.asset, "Manufacturer")),
             textOf("MakersNo", cell(f.asset, "SerialNumber")),
             textOf("District", cell(f.latest, "District")),
             Param::text(QStringLiteral("PolNo"), policy),
             textOf("ItemId", itemId),
             textOf("UserRef", cell(f.asset, "ItemUserField1")),
             Param::text(QStringLiteral("Examination"),
                         QStringLiteral("Written scheme of examination: ") + pdfName),
             Param::text(
                 QStringLiteral("Frequency"),
                 QStringLiteral("%1 Months, interim %2 Months").arg(thorFreq).arg(interimFreq)),
             Param::text(QStringLiteral("Comments"), comment),
             Param::integer(QStringLiteral("AssetId"), assetId),
             textOf("Brand", cell(f.latest, "Brand")),
             Param::text(QStringLiteral("Form"), QLatin1String(kFormName)),
             integerOf("FernLocId", location),
             Param::integer(QStringLiteral("TFreq"), thorFreq),
             Param::integer(QStringLiteral("WFreq"), interimFreq),
             textOf("AccountNo", cell(f.latest, "AccountNo")),
             textOf("Discipline", cell(f.latest, "Discipline"))});
        // For an asset without an earlier report, the columns copied from the latest one, such as
        // ReportType and District, have been stored as NULL.
        if (!w.ok)
            return w;
        // The item history lists reports with their address row: the latest report's, or the
        // location's for an asset never reported on.
        const bool hasAddress = !f.address.rows.isEmpty();
        // The choice is made by row, not by field: when an address row exists, a NULL in its
        // Address1 stays NULL and is not filled from the location. Without such a row, ClientName,
        // AttentionOf and LocRef2 are NULL, as the location offers nothing for them.
        w = c.exec(QStringLiteral("INSERT INTO nameaddr (ReportId, ClientName, Address1, "
                                  "Address2, AttentionOf, LocRef1, LocRef2) VALUES (:ReportId, "
                                  ":Client, :A1, :A2, :Attention, :Ref1, :Ref2)"),
                   {Param::integer(QStringLiteral("ReportId"), reportId),
                    textOf("Client", cell(f.address, "ClientName")),
                    textOf("A1", hasAddress ? cell(f.address, "Address1")
                                            : cell(f.asset, "LocationAddress1")),
                    textOf("A2", hasAddress ? cell(f.address, "Address2")
                                            : cell(f.asset, "LocationAddress2")),
                    textOf("Attention", cell(f.address, "AttentionOf")),
                    textOf("Ref1",
                           hasAddress ? cell(f.address, "LocRef1") : cell(f.asset, "LocationName")),
                    textOf("Ref2", cell(f.address, "LocRef2"))});
        if (!w.ok)
            return w;
        w = c.exec(QStringLiteral("INSERT INTO ReportBodyData (BodyId, PDFData, theHTML) "
                                  "VALUES (:BodyId, :Pdf, NULL)"),
                   {Param::integer(QStringLiteral("BodyId"), bodyId),
                    Param::binary(QStringLiteral("Pdf"), pdf)});
        if (!w.ok)
            return w;
        // The report finds its PDF only through this row, since neither Global nor ReportBodyData
        // is given the other's number.
        w = c.exec(QStringLiteral("INSERT INTO ReportBodies (ReportId, BodyId) VALUES "
                                  "(:ReportId, :BodyId)"),
                   {Param::integer(QStringLiteral("ReportId"), reportId),
                    Param::integer(QStringLiteral("BodyId"), bodyId)});
        if (!w.ok)
            return w;
        if (withAttachment) {
            // The attachment is filed under the item, policy and asset; the row does not name the
            // report. The file itself goes into BinaryDoc, and UNC holds just the bare file name.
            w = c.exec(QStringLiteral("INSERT INTO Documents (ItemId, PolicyNo, Description, "
                                      "LinkNotBlob, UNC, BinaryDoc, AssetId) VALUES (:ItemId, "
                                      ":PolicyNo, :Description, 0, :Unc, :Doc, :AssetId)"),
                       {textOf("ItemId", itemId), Param::text(QStringLiteral("PolicyNo"), policy),
                        Param::text(QStringLiteral("Description"), zipName),
                        Param::text(QStringLiteral("Unc"), zipName),
                        Param::binary(QStringLiteral("Doc"), zip),
                        Param::integer(QStringLiteral("AssetId"), assetId)});
            if (!w.ok)
                return w;
        }
        // Reads, for example, "boiler.pdf with photos.zip: Annual renewal", or without the middle
        // part when there is no attachment.
        QString reason = pdfName;
        if (withAttachment)
            reason += QStringLiteral(" with ") + zipName;
        reason += QStringLiteral(": ") + comment.trimmed();
        // Both locations are bound to the same value because the asset does not move. The user id
        // is the session's own, not the negated one from the call. This result is also the
        // callback's result, so a failed audit entry makes the whole issue fail.
        return c.exec(
            QStringLiteral("INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, "
                           "AssetInternalId, FromLocationId, ToLocationId, Reason) VALUES "
                           "(:When, :UserId, :UserName, 'IssueScheme', :Asset, :Loc, :Loc, "
                           ":Reason)"),
            {Param::text(QStringLiteral("When"),
                         now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
             Param::integer(QStringLiteral("UserId"), s.userId),
             Param::text(QStringLiteral("UserName"), s.userName),
             Param::integer(QStringLiteral("Asset"), assetId), integerOf("Loc", location),
             Param::text(QStringLiteral("Reason"), reason)});
    });
    // Must be tested before done.ok: a refusal also makes the response a failure, and the user
    // would get that error in place of the outcome.
    if (!refusal.isEmpty())
        return outcome(false, refusal);
    if (!done.ok)
        return done;
    return outcome(true, QString());
}

// The dispatcher keeps only a pointer to m, so m must live as long as calls can arrive. The
// "AstaDataModule.TXB_" prefix of the name puts the method behind the dispatcher's access-token
// check.
void SchemeIssueMethods::registerWith(RequestDispatcher& dispatcher, const SchemeIssueMethods& m) {
    const SchemeIssueMethods* self = &m;
    dispatcher.addAssetMethod(
        QStringLiteral("AstaDataModule.TXB_CreateIssueReport"),
        [self](const Request& r, const Session& s) { return self->createIssueReport(r, s); });
}

} // namespace qd::server
