/*
 * Updates one asset or creates up to twenty alike at a location, and records either in the audit.
 * Both calls run in the same order: the user check, their own parameters, readFields, which turns
 * the form's fields into typed columns by the kFields table, and then the store work, where the
 * session's policy scope is checked before anything is written. A call that does not fit the
 * method, or a store failure, goes back as a failed Response; a value or record the asset system
 * will not take is answered with Success "False" and a text.
 */
#include "appserver/server/AssetMaintenanceMethods.h"

#include "appserver/server/AssetCallRules.h"
#include "appserver/server/MethodParams.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/Store.h"

#include <QDate>
#include <QDateTime>

namespace qd::server {

using protocol::FieldType;
using protocol::Param;
using protocol::Request;
using protocol::Response;

using namespace asset_calls;

namespace {

// How the asset system treats one field the form sends.
enum class Kind {
    Text,      ///< stored as sent, up to `limit` characters (0: no limit)
    Whole,     ///< a whole number, or empty for none
    Date,      ///< a date-time value or Null
    TypedDate, ///< a date typed as text ("dd/mm/yyyy" or "yyyy-mm-dd"), or empty
    Owned,     ///< kept by the asset system itself: accepted, never written from here
};

// One row of kFields. The name is both the call's parameter and the column in FernAssets, and it
// is pasted into the SQL text, so column names come from this table and not from the call.
struct Field {
    const char* name;
    Kind kind;
    // Counts characters for Text, TypedDate and Whole; Date and Owned ignore it. Zero lifts the
    // limit for Text alone: a Whole row with 0 would turn down every non-empty value.
    int limit;
    const char* caption; // as the form shows it, for the error text
};

// The fields after the head, in the order the form sends them.
constexpr Field kFields[] = {
    {"VELItemNumber", Kind::Owned, 0, "Item Id"},
    {"ItemDescription", Kind::Text, 0, "Description"},
    {"VELPlantCodePart1", Kind::Text, 0, "Plant Major"},
    {"VELPlantCodePart2", Kind::Text, 0, "Plant Minor"},
    {"Manufacturer", Kind::Text, 200, "Manufacturer"},
    {"SerialNumber", Kind::Text, 30, "Serial Number"},
    {"ManufactureDate", Kind::TypedDate, 10, "Date of Manufacture"},
    {"StatutoryThoroughFrequency", Kind::Whole, 3, "Stat Thorough Freq (M)"},
    {"StatutoryInterimFrequency", Kind::Whole, 3, "Stat Interim Freq (M)"},
    {"PlanFrequency", Kind::Whole, 9, "Plan Frequency"},
    {"PlanInterimFrequency", Kind::Whole, 9, "Plan Interim Frequency"},
    {"ExamDate", Kind::Owned, 0, "Exam Date"},
    {"NextDate", Kind::Date, 0, "Next Exam"},
    {"StatutoryThoroughExamDate", Kind::Owned, 0, "Stat Thorough Exam"},
    {"StatutoryInterimExamDate", Kind::Owned, 0, "Stat Interim Exam"},
    {"StatutoryThoroughNextDate", Kind::Date, 0, "Stat Thorough Next Exam"},
    {"StatutoryInterimNextDate", Kind::Date, 0, "Stat Interim Next Exam"},
    {"ItemUserField1", Kind::Text, 200, "User Ref 1"},
    {"ItemUserField2", Kind::Text, 200, "User Ref 2"},
    {"ItemUserField3", Kind::Text, 200, "User Ref 3"},
    {"ItemUserField4", Kind::Text, 200, "User Ref 4"},
    {"ItemUserField5", Kind::Text, 200, "User Ref 5"},
    {"MobileItem", Kind::Whole, 2, "Mobile Item"},
    {"SafeLimit1", Kind::Text, 200, "Safe Limit 1"},
    {"SafeLimit2", Kind::Text, 200, "Safe Limit 2"},
    {"SituationDetail", Kind::Text, 30, "Situation Detail"},
    {"WrittenSchemeNumber", Kind::Text, 200, "Written Scheme Number"},
    {"WrittenSchemeSize", Kind::Whole, 9, "Written Scheme Size"},
    {"LastExamDate", Kind::Owned, 0, "Last Exam Date"},
    {"ActualSize", Kind::Text, 200, "Actual Size"},
    {"DefectClassAtLastExam", Kind::Owned, 0, "Last Defect Code"},
    {"ElectronicWrittenScheme", Kind::Whole, 9, "Electronic Written Scheme"},
    {"FluidCode", Kind::Text, 200, "Fluid Code"},
    {"HoldingSurveyor", Kind::Owned, 0, "Holding Surveyor"},
    {"ItemComments", Kind::Text, 400, "Item Comments"},
    {"ItemCount", Kind::Whole, 9, "Item Count"},
    {"ItemGroup", Kind::Text, 200, "Item Group"},
    {"Model", Kind::Text, 200, "Model"},
    {"NextInspectionSurveyor", Kind::Owned, 0, "Next Insp Surveyor"},
    {"NextNDTDate", Kind::Date, 0, "Next NDT Date"},
};

// Also bounds the recursive row counter in createAssets.
constexpr int kMaxCopies = 20;

// Returns the first match, whatever its case, or null. The pointer leads into `params`, so it must
// not outlive that list.
const Param* findParam(const QList<Param>& params, const QString& name) {
    for (const Param& p : params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

// " 17 " gives 17; an empty text, "12a" or a number beyond 64 bits gives nothing. A negative
// number passes and is left to the store lookup.
std::optional<qint64> idFromText(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The values to write, checked. A call that does not fit the method (a missing parameter, a
// value of the wrong wire type) is a protocol error; a value the asset system will not take is
// its own validation, answered in `invalid`.
struct AssetValues {
    // updateAsset builds its comparison query in this order and maps the results back to names by
    // index.
    QList<Param> columns; // only the fields written, each named after its column
    QString major, minor;
};

// Returns a Response at the first protocol error, but gathers value problems so that one answer
// can list them all, a line each. When `invalid` comes back non-empty, `out` may lack columns or
// hold unfit values and must not be written.
std::optional<Response> readFields(const QList<Param>& in, AssetValues& out, QString& invalid) {
    QStringList problems;
    for (const Field& f : kFields) {
        const QString name = QLatin1String(f.name);
        const Param* p = findParam(in, name);
        // This comes before the kind is looked at, so even an Owned field has to be sent, although
        // its value is then dropped.
        if (!p)
            return Response::failure(QStringLiteral("params"),
                                     QStringLiteral("parameter \"%1\" is missing").arg(name));
        const bool null = p->value.isNull() || !p->value.isValid();
        switch (f.kind) {
        case Kind::Owned:
            break;
        case Kind::Date: {
            if (null) {
                out.columns << Param{name, FieldType::DateTime, QVariant()};
            } else if (p->type != FieldType::DateTime) {
                // The other written kinds read their value through text and so take several wire
                // types; a date sent as text ends the call here.
                return Response::failure(
                    QStringLiteral("params"),
                    QStringLiteral("parameter \"%1\" must be a date-time").arg(name));
            } else {
                const QDateTime dt = p->value.toDateTime();
                // A valid date-time can still be turned down: 31 December 1899 lies outside the
                // years 1900 to 2999.
                if (!dt.isValid() || dt.date().year() < 1900 || dt.date().year() > 2999)
                    problems << QStringLiteral("%1 is not a date.").arg(QLatin1String(f.caption));
                // Added even when a problem was just noted, because the callers stop on a
                // non-empty `invalid` before they use the columns.
                out.columns << Param{name, FieldType::DateTime, p->value};
            }
            break;
        }
        case Kind::Whole: {
            QString text = null ? QString() : p->value.toString().trimmed();
            // A boolean's own text would be "true" or "false", which toLongLong cannot read.
            if (p->type == FieldType::Boolean && !null)
                text = p->value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            // Empty is written as NULL, which keeps "no value" apart from a typed 0.
            if (text.isEmpty()) {
                out.columns << Param{name, FieldType::Integer, QVariant()};
                break;
            }
            bool ok = false;
            const qint64 v = text.toLongLong(&ok);
            // The limit counts characters after trimming, leading zeros included: at limit 3,
            // "012" is stored as 12 but "0012" is refused.
            if (!ok || v < 0 || text.size() > f.limit) {
                problems << QStringLiteral("%1 must be a whole number of at most %2 digits.")
                                .arg(QLatin1String(f.caption))
                                .arg(f.limit);
                break;
            }
            out.columns << Param::integer(name, v);
            break;
        }
        case Kind::TypedDate: {
            const QString text = null ? QString() : p->value.toString().trimmed();
            if (text.isEmpty()) {
                out.columns << Param{name, FieldType::DateTime, QVariant()};
                break;
            }
            // The day comes first: "03/04/2021" is 3 April. The second format is there for
            // "3/4/2021", and "2021-04-03" falls through to the ISO form.
            QDate d = QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(text, Qt::ISODate);
            // ISO parsing in QDate accepts more text after the date, so it is the limit of 10 that
            // turns down "2021-04-03T10:00".
            if (!d.isValid() || text.size() > f.limit) {
                problems << QStringLiteral("%1 \"%2\" is not a date (day/month/year).")
                                .arg(QLatin1String(f.caption), text.left(20));
                break;
            }
            // The column is written as a date-time, so the day gets midnight as its time.
            out.columns << Param{name, FieldType::DateTime, QDateTime(d, QTime(0, 0))};
            break;
        }
        case Kind::Text: {
            const QString text = null ? QString() : p->value.toString();
            // Measured on the untrimmed text, so outer spaces count towards the limit.
            if (f.limit > 0 && text.size() > f.limit)
                problems << QStringLiteral("%1 is longer than %2 characters.")
                                .arg(QLatin1String(f.caption))
                                .arg(f.limit);
            out.columns << Param::text(name, text);
            break;
        }
        }
    }
    // The results of findParam need no null check here: the loop has already returned if a name in
    // kFields was missing, and these three are in the table. Taking one out of kFields would break
    // that.
    out.major = findParam(in, QStringLiteral("VELPlantCodePart1"))->value.toString().trimmed();
    out.minor = findParam(in, QStringLiteral("VELPlantCodePart2"))->value.toString().trimmed();
    const QString description =
        findParam(in, QStringLiteral("ItemDescription"))->value.toString().trimmed();
    if (description.isEmpty())
        problems.prepend(QStringLiteral("A description is required."));
    // Prepended after the description message, so it leads the list when both are missing.
    if (out.major.isEmpty() || out.minor.isEmpty())
        problems.prepend(QStringLiteral("A plant code (major and minor) is required."));
    // An empty count is NULL and passes; a 0 got through the digit check above and is caught here.
    for (const Param& c : out.columns)
        if (c.name == QLatin1String("ItemCount") && c.value.isValid() && c.value.toLongLong() < 1)
            problems << QStringLiteral("Item Count must be at least 1.");
    invalid = problems.join(QLatin1Char('\n'));
    return std::nullopt;
}

// The head every maintenance call starts with: the session's own user, negated.
std::optional<Response> checkHead(MethodParams& p, const Session& s) {
    p.textOr(QStringLiteral("DistrictNo"), QString());
    return checkUser(p, s, true);
}

// Whether the plant-code table holds the pair (without regard to case).
std::optional<Response> checkPlantCode(StoreConnection& c, const AssetValues& v, bool* found) {
    const Response q = c.query(QStringLiteral("SELECT 1 FROM TXBPlantCodes WHERE "
                                              "VELPLANTCODEPART1 = :Major AND "
                                              "VELPLANTCODEPART2 = :Minor"),
                               {Param::text(QStringLiteral("Major"), v.major),
                                Param::text(QStringLiteral("Minor"), v.minor)},
                               1);
    // On a store failure `*found` stays as it was, so callers must look at the returned Response
    // first.
    if (!q.ok)
        return q;
    *found = !q.rows.isEmpty();
    return std::nullopt;
}

// The plant code fields have no length limit in kFields, so the message cuts each part to 40
// characters.
QString unknownPlantCode(const AssetValues& v) {
    return QStringLiteral("The plant code %1 / %2 is not in the plant code table.")
        .arg(v.major.left(40), v.minor.left(40));
}

// Writes one audit row for a single asset. Its Response is the last one of updateAsset's store
// block, so a failed audit insert makes the call report failure.
Response audit(StoreConnection& c, const Session& s, const QString& action, qint64 assetId,
               const QVariant& to, const QString& reason) {
    return c.exec(
        QStringLiteral("INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, "
                       "AssetInternalId, FromLocationId, ToLocationId, Reason) VALUES (:When, "
                       ":UserId, :UserName, :Action, :Asset, NULL, :ToLoc, :Reason)"),
        {Param::text(QStringLiteral("When"), now()),
         Param::integer(QStringLiteral("UserId"), s.userId),
         Param::text(QStringLiteral("UserName"), s.userName),
         Param::text(QStringLiteral("Action"), action),
         Param::integer(QStringLiteral("Asset"), assetId),
         {QStringLiteral("ToLoc"), FieldType::Integer, to},
         Param::text(QStringLiteral("Reason"), reason)});
}

} // namespace

AssetMaintenanceMethods::AssetMaintenanceMethods(Store& store)
    : m_store(store) {}

// Overwrites every field that is not Owned, including those sent empty, and names the ones that
// differed in the audit. The comparison has to run before the UPDATE; afterwards no field would
// differ from what was sent.
Response AssetMaintenanceMethods::updateAsset(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkHead(p, s))
        return *bad;
    const QString idText = p.text(QStringLiteral("AssetInternalId"));
    // An update does not move the asset: the location sent is not used, and the audit takes the
    // stored one.
    p.textOr(QStringLiteral("LocationInternalId"), QString());
    if (!p.ok())
        return p.failure();
    AssetValues values;
    QString invalid;
    if (auto bad = readFields(r.params, values, invalid))
        return *bad;
    // Judged after readFields, so a missing field is reported as a protocol error even when the id
    // is bad too. A bad id in turn hides the field problems.
    const auto id = idFromText(idText);
    if (!id)
        return outcome(false, QStringLiteral("\"%1\" is not an asset id.").arg(idText.left(40)));
    if (!invalid.isEmpty())
        return outcome(false, invalid);

    // Set inside the store block when the asset system itself says no. The block returns a failed
    // Response in that case as well, so this text is what tells a refusal from a store failure
    // afterwards.
    QString refusal;
    const Response done = m_store.trusted([&](StoreConnection& c) {
        // The join is needed because the policy belongs to the location, not the asset. The
        // columns are read by position below: 0 location, 1 policy, 2 and 3 the plant code.
        const Response q =
            c.query(QStringLiteral("SELECT a.LocationInternalId, l.PolicyNo, a.VELPlantCodePart1, "
                                   "a.VELPlantCodePart2 FROM FernAssets a JOIN FernLocations l "
                                   "ON l.LocationInternalId = a.LocationInternalId "
                                   "WHERE a.AssetInternalId = :Id AND a.Deleted = 0"),
                    {Param::integer(QStringLiteral("Id"), *id)}, 1);
        if (!q.ok)
            return q;
        // An unknown id, a deleted asset and one under a policy outside the scope get the same
        // text, so the answer does not tell them apart.
        if (q.rows.isEmpty() || !allowsPolicy(s, q.rows.first().value(1).toString())) {
            refusal = QStringLiteral("Asset %1 is not in your asset register.").arg(*id);
            return refused(refusal);
        }
        // An asset may keep the plant code it has even when the table has since dropped it.
        const QVariantList& row = q.rows.first();
        // Stored "ab" / "01" and sent "AB " / "01" count as the same, as the sent parts were
        // trimmed and case is ignored. Both parts have to match, since the table holds them as
        // pairs.
        const bool unchanged =
            row.value(2).toString().compare(values.major, Qt::CaseInsensitive) == 0 &&
            row.value(3).toString().compare(values.minor, Qt::CaseInsensitive) == 0;
        bool found = unchanged;
        if (!unchanged)
            if (auto bad = checkPlantCode(c, values, &found))
                return *bad;
        if (!found) {
            refusal = unknownPlantCode(values);
            return refused(refusal);
        }
        QStringList sets, differs;
        QList<Param> params = values.columns;
        for (const Param& col : values.columns) {
            // Model, for instance, gives "Model = :Model" here and "Model IS DISTINCT FROM :Model"
            // below, so one parameter list serves both statements.
            sets << QStringLiteral("%1 = :%1").arg(col.name);
            // This operator treats NULL as a value: NULL against NULL is no change, NULL against 5
            // is one. With <> both would yield NULL and the change would be missed.
            differs << QStringLiteral("%1 IS DISTINCT FROM :%1").arg(col.name);
        }
        // Goes into `params` alone; in values.columns it would become a column to set.
        params << Param::integer(QStringLiteral("Id"), *id);
        // Which fields the update changes, named in the audit entry.
        const Response before = c.query(QStringLiteral("SELECT %1 FROM FernAssets WHERE "
                                                       "AssetInternalId = :Id")
                                            .arg(differs.join(QLatin1String(", "))),
                                        params, 1);
        if (!before.ok)
            return before;
        QStringList changed;
        // Column i of the result belongs to values.columns[i], as `differs` was built in that
        // order. A 1 and a boolean true both read as changed.
        for (qsizetype i = 0; i < values.columns.size(); ++i)
            if (before.rows.value(0).value(i).toLongLong() != 0)
                changed << values.columns[i].name;
        const Response u = c.exec(QStringLiteral("UPDATE FernAssets SET %1 WHERE "
                                                 "AssetInternalId = :Id")
                                      .arg(sets.join(QLatin1String(", "))),
                                  params);
        if (!u.ok)
            return u;
        // An update that changes nothing still runs and is audited, with "No change" as its
        // reason.
        return audit(c, s, QStringLiteral("Update"), *id, row.value(0),
                     changed.isEmpty()
                         ? QStringLiteral("No change")
                         : QStringLiteral("Changed: ") + changed.join(QLatin1String(", ")));
    });
    // Has to come before the test of done.ok: a refusal fails that test too, and the user would
    // get a failed call in place of the Success "False" answer.
    if (!refusal.isEmpty())
        return outcome(false, refusal);
    if (!done.ok)
        return done;
    return outcome(true, QString());
}

// Creates assets that share all form values and differ in id and item number. The location, its
// policy and contract, and the plant code are checked first; then two statements insert the assets
// and their audit rows, both working out the ids from the same base.
Response AssetMaintenanceMethods::createAssets(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkHead(p, s))
        return *bad;
    const qint64 copies = p.integer(QStringLiteral("MultipleCount"));
    const QString locationText = p.text(QStringLiteral("LocationInternalId"));
    p.textOr(QStringLiteral("PolicyInternalId"), QString());
    // Optional: when empty, the location's contract is not compared below.
    const QString contract = p.textOr(QStringLiteral("ContractId"), QString()).trimmed();
    if (!p.ok())
        return p.failure();
    AssetValues values;
    QString invalid;
    if (auto bad = readFields(r.params, values, invalid))
        return *bad;
    // Checked after readFields so that a bad count is listed together with the field problems,
    // ahead of them; the line break is added only when such problems follow.
    if (copies < 1 || copies > kMaxCopies)
        invalid.prepend(QStringLiteral("Between 1 and %1 copies can be created at once.%2")
                            .arg(kMaxCopies)
                            .arg(invalid.isEmpty() ? QString() : QStringLiteral("\n")));
    const auto location = idFromText(locationText);
    if (!location)
        return outcome(false,
                       QStringLiteral("\"%1\" is not a location id.").arg(locationText.left(40)));
    if (!invalid.isEmpty())
        return outcome(false, invalid);

    QString refusal;
    const Response done = m_store.trusted([&](StoreConnection& c) {
        const Response l = c.query(QStringLiteral("SELECT PolicyNo, ContractNo FROM FernLocations "
                                                  "WHERE LocationInternalId = :Loc"),
                                   {Param::integer(QStringLiteral("Loc"), *location)}, 1);
        if (!l.ok)
            return l;
        // The emptiness test must stay first, since first() may not be called on an empty list. An
        // unknown location, a policy outside the scope and a contract that does not match share
        // one answer.
        if (l.rows.isEmpty() || !allowsPolicy(s, l.rows.first().value(0).toString()) ||
            (!contract.isEmpty() &&
             contract.compare(l.rows.first().value(1).toString(), Qt::CaseInsensitive) != 0)) {
            refusal = QStringLiteral("Location %1 is not one of your locations.").arg(*location);
            return refused(refusal);
        }
        // A new asset has no earlier code to keep, so the table is asked in every case, unlike in
        // updateAsset.
        bool found = false;
        if (auto bad = checkPlantCode(c, values, &found))
            return *bad;
        if (!found) {
            refusal = unknownPlantCode(values);
            return refused(refusal);
        }
        // There is no filter on Deleted, so assets marked as deleted still count and their ids are
        // not given out again. In an empty table COALESCE gives 0 and the first id is 1.
        const Response next = c.query(
            QStringLiteral("SELECT COALESCE(MAX(AssetInternalId), 0) FROM FernAssets"), {}, 1);
        if (!next.ok)
            return next;
        // All copies in one statement each for the assets and their audit rows: ids follow
        // the highest id, item numbers are made from them.
        const qint64 base = next.rows.value(0).value(0).toLongLong();
        // Counts i from 1 to Copies: with base 1200 and three copies the ids are 1201, 1202 and
        // 1203. The first row appears whatever Copies is, so the lower bound rests on the range
        // check above.
        const QString copiesCte = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :Copies) ");
        // `names` and `exprs` run in step, so an entry added to one needs its partner at the same
        // place in the other. VELItemNumber is Owned in kFields and therefore does not turn up a
        // second time from the form's columns.
        QStringList names{QStringLiteral("AssetInternalId"), QStringLiteral("LocationInternalId"),
                          QStringLiteral("VELItemNumber"), QStringLiteral("PNACount"),
                          QStringLiteral("Deleted")};
        // "QD" and the id, seven digits at least.
        const QString itemNumber =
            c.engine() == StoreEngine::Postgres
                ? QStringLiteral("'QD' || CASE WHEN :Base + i < 10000000 THEN "
                                 "lpad((:Base + i)::text, 7, '0') ELSE (:Base + i)::text END")
                : QStringLiteral("printf('QD%07d', :Base + i)");
        // Id 1201 becomes QD0001201 and 12345678 becomes QD12345678. The Postgres form needs its
        // CASE because lpad cuts longer text down to the given length, while printf only pads.
        QStringList exprs{QStringLiteral(":Base + i"), QStringLiteral(":Loc"), itemNumber,
                          QStringLiteral("0"), QStringLiteral("0")};
        QList<Param> params{Param::integer(QStringLiteral("Copies"), copies),
                            Param::integer(QStringLiteral("Base"), base),
                            Param::integer(QStringLiteral("Loc"), *location)};
        // Each value is bound once and read for every row of n, which gives all copies the same
        // data. A field named Copies, Base or Loc would clash with the parameters above; kFields
        // has none.
        for (const Param& col : values.columns) {
            names << col.name;
            exprs << QLatin1Char(':') + col.name;
            params << col;
        }
        Response u = c.exec(
            copiesCte + QStringLiteral("INSERT INTO FernAssets (%1) SELECT %2 FROM n")
                            .arg(names.join(QLatin1String(", ")), exprs.join(QLatin1String(", "))),
            params);
        if (!u.ok)
            return u;
        // Runs the same counter with the same Copies and Base, so the audit rows carry the new ids
        // without reading them back. The time is taken once and is the same for all copies.
        return c.exec(
            copiesCte +
                QStringLiteral("INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, "
                               "AssetInternalId, FromLocationId, ToLocationId, Reason) SELECT "
                               ":When, :UserId, :UserName, 'Create', :Base + i, NULL, :Loc, '' "
                               "FROM n"),
            {Param::integer(QStringLiteral("Copies"), copies),
             Param::integer(QStringLiteral("Base"), base),
             Param::integer(QStringLiteral("Loc"), *location),
             Param::text(QStringLiteral("When"), now()),
             Param::integer(QStringLiteral("UserId"), s.userId),
             Param::text(QStringLiteral("UserName"), s.userName)});
    });
    if (!refusal.isEmpty())
        return outcome(false, refusal);
    if (!done.ok)
        return done;
    return outcome(true, QString());
}

// The handlers keep a plain pointer to `m`, so that object has to live as long as the dispatcher
// can still call them.
void AssetMaintenanceMethods::registerWith(RequestDispatcher& dispatcher,
                                           const AssetMaintenanceMethods& m) {
    const AssetMaintenanceMethods* self = &m;
    dispatcher.addAssetMethod(
        QStringLiteral("AstaDataModule.TXB_UpdateAsset"),
        [self](const Request& r, const Session& s) { return self->updateAsset(r, s); });
    dispatcher.addAssetMethod(
        QStringLiteral("AstaDataModule.TXB_CreateMultipleAssets"),
        [self](const Request& r, const Session& s) { return self->createAssets(r, s); });
}

} // namespace qd::server
