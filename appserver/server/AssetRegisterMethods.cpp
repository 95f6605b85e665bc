/*
 * Answers the asset register calls by turning a request's named parameters into parameterised SQL
 * and running it through the store. A call first reads its parameters and stops at the first bad
 * one, then opens a store transaction in which row access is decided from the session's policy
 * scope. The list and search calls build that scope into the query or test the location before
 * listing. The delete and move calls look up each asset's current place, test its policy, then
 * write the change and its audit row over one connection. Registration at the end binds the call
 * names to these methods.
 */
#include "appserver/server/AssetRegisterMethods.h"

#include "appserver/server/AssetCallRules.h"
#include "appserver/server/MethodParams.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/RegisterSchema.h"
#include "appserver/store/Store.h"

#include <QDateTime>
#include <QRegularExpression>

namespace qd::server {

using protocol::Param;
using protocol::Request;
using protocol::Response;

using namespace asset_calls;

namespace {

// " AND <column> IN (:Pol0, ...)" over the session's policies, or nothing for every policy.
// A session without policies gets a condition nothing meets.
QString policyCondition(const Session& s, const QString& column, QList<Param>& params) {
    // Tested first because the scope pointer is dereferenced right after. A session with no scope
    // still yields valid SQL, and the query simply returns no rows.
    if (!s.scope)
        return QStringLiteral(" AND 1 = 0");
    if (s.scope->allPolicies)
        return {};
    if (s.scope->policies.empty())
        return QStringLiteral(" AND 1 = 0");
    // With three policies and column l.PolicyNo the result is " AND l.PolicyNo IN (:Pol0, :Pol1,
    // :Pol2)", and three parameters of those names are appended to params. The caller must run its
    // SQL with that same list, and must not use Pol0, Pol1 and so on for parameters of its own.
    QStringList names;
    for (const std::string& p : s.scope->policies) {
        const QString name = QStringLiteral("Pol%1").arg(names.size());
        names << QLatin1Char(':') + name;
        params << Param::text(name, QString::fromStdString(p));
    }
    // Both values go in through one arg call, so text inserted for %1 is not searched again for
    // %2.
    return QStringLiteral(" AND %1 IN (%2)").arg(column, names.join(QLatin1String(", ")));
}

// A whole number written as text ("00123", " 7 "), or nullopt.
std::optional<qint64> idFromText(const QString& text) {
    // Conversion is in base 10, so leading zeros do not mean octal: "00123" gives 123. Empty text,
    // trailing letters and numbers beyond 64 bits leave ok false and give nullopt.
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// The client can lower the server's cap but not raise it. With a cap of 500, a request for 50 gets
// 50, while 0, a negative number or 900 gets 500.
qint64 rowCap(const Request& r, qint64 serverCap) {
    return (r.maxRows <= 0 || r.maxRows > serverCap) ? serverCap : r.maxRows;
}

// The location of a live asset and that location's policy, for the checks before a change.
struct AssetPlace {
    // Stays false for an unknown id, for an asset already flagged deleted, and for one whose
    // location row is missing, since the lookup uses an inner join. The other two fields mean
    // something only when this is true.
    bool found = false;
    qint64 locationId = 0;
    QString policyNo;
};

// Has three outcomes: a failed query fills *error, a missing asset leaves *error untouched and
// found false, and otherwise all fields are set. Callers therefore pass an empty string and test
// it before found, or a database failure would be reported as a missing asset.
AssetPlace placeOf(StoreConnection& c, qint64 assetId, QString* error) {
    const Response q = c.query(
        QStringLiteral("SELECT a.LocationInternalId, l.PolicyNo FROM FernAssets a "
                       "JOIN FernLocations l ON l.LocationInternalId = a.LocationInternalId "
                       "WHERE a.AssetInternalId = :Id AND a.Deleted = 0"),
        {Param::integer(QStringLiteral("Id"), assetId)}, 1);
    AssetPlace p;
    if (!q.ok) {
        *error = q.errorMessage;
        return p;
    }
    if (q.rows.isEmpty())
        return p;
    p.found = true;
    p.locationId = q.rows.first().value(0).toLongLong();
    p.policyNo = q.rows.first().value(1).toString();
    return p;
}

// Writes through the caller's connection, so the audit row belongs to the same transaction as the
// change it records. The caller must pass a failed result on. The from and to locations are
// QVariants so that one can be null, as the target is for a deletion.
Response audit(StoreConnection& c, const Session& s, const QString& action, qint64 assetId,
               const QVariant& from, const QVariant& to, const QString& reason) {
    return c.exec(
        QStringLiteral("INSERT INTO FernAudit (ChangedWhen, UserId, UserName, Action, "
                       "AssetInternalId, FromLocationId, ToLocationId, Reason) VALUES (:When, "
                       ":UserId, :UserName, :Action, :Asset, :FromLoc, :ToLoc, :Reason)"),
        {Param::text(QStringLiteral("When"), now()),
         Param::integer(QStringLiteral("UserId"), s.userId),
         Param::text(QStringLiteral("UserName"), s.userName),
         Param::text(QStringLiteral("Action"), action),
         Param::integer(QStringLiteral("Asset"), assetId),
         {QStringLiteral("FromLoc"), protocol::FieldType::Integer, from},
         {QStringLiteral("ToLoc"), protocol::FieldType::Integer, to},
         Param::text(QStringLiteral("Reason"), reason)});
}

// One wording covers both an asset that does not exist and one outside the session's policies, so
// the answer does not reveal which it was.
QString notYours(qint64 assetId) {
    return QStringLiteral("Asset %1 is not in your asset register.").arg(assetId);
}

} // namespace

// Only a reference to the store is kept, so the store must outlive this object.
AssetRegisterMethods::AssetRegisterMethods(Store& store, qint64 maxRows)
    : m_store(store)
    , m_maxRows(maxRows) {}

Response AssetRegisterMethods::locationList(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkUser(p, s, false))
        return *bad;
    // "TheSQL" carries the client's policy condition. It is only a hint: the locations come
    // from the session's own scope, which the account's filter already decided at login.
    p.textOr(QStringLiteral("TheSQL"), QString());
    if (!p.ok())
        return p.failure();
    QList<Param> params;
    // Building the text also fills params, because policyCondition appends to it while the
    // arguments are evaluated. The query must be run only after this statement.
    const QString sql = QStringLiteral("SELECT %1 FROM FernLocations l WHERE 1 = 1%2 "
                                       "ORDER BY l.PolicyNo, l.LocationInternalId")
                            .arg(QLatin1String(kRegisterLocationColumns),
                                 policyCondition(s, QStringLiteral("l.PolicyNo"), params));
    const qint64 cap = rowCap(r, m_maxRows);
    return m_store.trusted([&](StoreConnection& c) { return c.query(sql, params, cap); },
                           TrustedMode::Read);
}

// Reach is decided on the location row: its policy is read and tested against the session before
// any asset is listed. Both queries run in the same transaction.
Response AssetRegisterMethods::assetList(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    const QString contract = p.text(QStringLiteral("PolicyId"));
    const QString locationText = p.text(QStringLiteral("LocationId"));
    if (!p.ok())
        return p.failure();
    const auto location = idFromText(locationText);
    // The list calls answer bad input with refused, while the delete and move calls use outcome,
    // whose result carries "Success" and "ErrorString". The echoed input is cut to 40 characters.
    if (!location)
        return refused(QStringLiteral("\"%1\" is not a location id.").arg(locationText.left(40)));
    const qint64 cap = rowCap(r, m_maxRows);
    return m_store.trusted(
        [&](StoreConnection& c) {
            const Response l =
                c.query(QStringLiteral("SELECT PolicyNo, ContractNo FROM FernLocations "
                                       "WHERE LocationInternalId = :Loc"),
                        {Param::integer(QStringLiteral("Loc"), *location)}, 1);
            if (!l.ok)
                return l;
            // The empty test must come first, since the later conditions read the first row. A
            // blank contract skips the contract comparison; otherwise it must equal the location's
            // ContractNo apart from case, so "ab12" matches "AB12". All three failures give the
            // same message.
            if (l.rows.isEmpty() || !allowsPolicy(s, l.rows.first().value(0).toString()) ||
                (!contract.trimmed().isEmpty() &&
                 contract.trimmed().compare(l.rows.first().value(1).toString(),
                                            Qt::CaseInsensitive) != 0))
                return refused(
                    QStringLiteral("Location %1 is not one of your locations.").arg(*location));
            return c.query(QStringLiteral("SELECT %1, a.PNACount FROM FernAssets a "
                                          "WHERE a.LocationInternalId = :Loc AND a.Deleted = 0 "
                                          "ORDER BY a.VELItemNumber, a.AssetInternalId")
                               .arg(QLatin1String(kRegisterAssetColumns)),
                           {Param::integer(QStringLiteral("Loc"), *location)}, cap);
        },
        TrustedMode::Read);
}

Response AssetRegisterMethods::search(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkUser(p, s, false))
        return *bad;
    // Search box -> asset column. Each pattern is bound as a parameter, never put into the text.
    static const std::pair<const char*, const char*> kBoxes[] = {
        {"ItemId", "a.VELItemNumber"},    {"ItemDescription", "a.ItemDescription"},
        {"SerialNo", "a.SerialNumber"},   {"UserRef1", "a.ItemUserField1"},
        {"UserRef2", "a.ItemUserField2"}, {"UserRef3", "a.ItemUserField3"},
        {"UserRef4", "a.ItemUserField4"}, {"UserRef5", "a.ItemUserField5"},
    };
    // Shared by the search patterns and the policy condition, which is appended after the loop.
    // Each placeholder carries its box's name, so a SerialNo of "AB%" adds " AND
    // COALESCE(a.SerialNumber, '') LIKE :SerialNo" and a parameter named SerialNo.
    QList<Param> params;
    QString where;
    for (const auto& [name, column] : kBoxes) {
        const QString pattern = p.text(QLatin1String(name));
        // Checked inside the loop so that a pattern that could not be read never becomes a
        // condition.
        if (!p.ok())
            return p.failure();
        // "%%" matches everything, also assets where the field is empty.
        if (pattern == QLatin1String("%%") || pattern == QLatin1String("%"))
            continue;
        where += QStringLiteral(" AND COALESCE(%1, '') LIKE :%2")
                     .arg(QLatin1String(column), QLatin1String(name));
        params << Param::text(QLatin1String(name), pattern);
    }
    where += policyCondition(s, QStringLiteral("l.PolicyNo"), params);
    // The join is needed for more than the location columns: the policy condition refers to
    // l.PolicyNo. The aliases a and l must stay in step with the column names in kBoxes and in
    // that condition. If no box narrows the search, the policy scope and the row cap alone limit
    // the result.
    const QString sql =
        QStringLiteral("SELECT l.LocationName, %1, l.LocationInternalId, l.ContractNo AS "
                       "ContractId, l.ClientInternalId AS PolicyInternalId, a.PNACount "
                       "FROM FernAssets a JOIN FernLocations l "
                       "ON l.LocationInternalId = a.LocationInternalId "
                       "WHERE a.Deleted = 0%2 ORDER BY l.LocationName, a.VELItemNumber, "
                       "a.AssetInternalId")
            .arg(QLatin1String(kRegisterAssetColumns), where);
    const qint64 cap = rowCap(r, m_maxRows);
    return m_store.trusted([&](StoreConnection& c) { return c.query(sql, params, cap); },
                           TrustedMode::Read);
}

// Flags the asset instead of removing its row. Repeating the call is answered as an asset not in
// the register, because placeOf skips deleted assets, and so the first DeletedWhen is kept.
Response AssetRegisterMethods::deleteAsset(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkUser(p, s, true))
        return *bad;
    // Read but not used: the district has no influence on which asset may be deleted.
    p.textOr(QStringLiteral("DistrictNo"), QString());
    const QString idText = p.text(QStringLiteral("AssetInternalId"));
    const QString reason = p.text(QStringLiteral("Reason")).trimmed();
    if (!p.ok())
        return p.failure();
    const auto id = idFromText(idText);
    if (!id)
        return outcome(false, QStringLiteral("\"%1\" is not an asset id.").arg(idText.left(40)));
    if (reason.isEmpty())
        return outcome(false, QStringLiteral("A reason for the deletion is required."));
    // Carries a refusal's text out of the transaction. The lambda must return a Response that ends
    // the transaction, while the client expects the reason in "ErrorString", so the text travels
    // separately.
    QString refusal;
    const Response done = m_store.trusted([&](StoreConnection& c) {
        QString error;
        const AssetPlace place = placeOf(c, *id, &error);
        if (!error.isEmpty())
            return Response::failure(QStringLiteral("sql"), error);
        if (!place.found || !allowsPolicy(s, place.policyNo)) {
            refusal = notYours(*id);
            return refused(refusal);
        }
        const Response u = c.exec(QStringLiteral("UPDATE FernAssets SET Deleted = 1, "
                                                 "DeletedWhen = :When WHERE AssetInternalId = :Id"),
                                  {Param::text(QStringLiteral("When"), now()),
                                   Param::integer(QStringLiteral("Id"), *id)});
        if (!u.ok)
            return u;
        // The audit result is the result of the whole transaction, so a deletion that cannot be
        // recorded does not count as done.
        return audit(c, s, QStringLiteral("Delete"), *id, place.locationId, QVariant(), reason);
    });
    // Tested before done.ok, so that a refusal reaches the client as "Success" "False" with its
    // text and only store failures are passed on as failed calls.
    if (!refusal.isEmpty())
        return outcome(false, refusal);
    if (!done.ok)
        return done;
    return outcome(true, QString());
}

Response AssetRegisterMethods::moveAssets(const Request& r, const Session& s) const {
    MethodParams p(r.params);
    if (auto bad = checkUser(p, s, true))
        return *bad;
    p.textOr(QStringLiteral("DistrictNo"), QString());
    const qint64 equipId = p.integer(QStringLiteral("EquipId"));
    const qint64 target = p.integer(QStringLiteral("NewLocId"));
    const QString list = p.textOr(QStringLiteral("EquipArray"), QString());
    const qint64 source = p.integer(QStringLiteral("SrcLocId"));
    p.textOr(QStringLiteral("ContractId"), QString());
    if (!p.ok())
        return p.failure();

    // Several assets come one per line (CR LF), one asset as EquipId with an empty list.
    QList<qint64> ids;
    // A list holding only blanks or line breaks counts as empty and falls back to EquipId. With a
    // filled list EquipId is ignored. Either way ids ends up with at least one entry.
    if (list.trimmed().isEmpty()) {
        ids << equipId;
    } else {
        // The pair CR LF comes first so that it is taken as one separator; single CR or LF is
        // accepted as well. "12\r\n 15 \r\n" gives the ids 12 and 15.
        static const QRegularExpression lines(QStringLiteral("\r\n|\n|\r"));
        for (const QString& line : list.split(lines, Qt::SkipEmptyParts)) {
            if (line.trimmed().isEmpty())
                continue;
            const auto id = idFromText(line);
            // One unreadable line rejects the whole list before the store is touched.
            if (!id)
                return outcome(false,
                               QStringLiteral("\"%1\" is not an asset id.").arg(line.left(40)));
            ids << *id;
        }
    }
    if (target == source)
        return outcome(false, QStringLiteral("Cannot move item to same location as current."));

    QString refusal;
    // Tests the target location once, then checks, updates and audits the assets one after
    // another. Returning early with a failure at any asset also gives up the moves already made
    // for earlier ones in the list.
    const Response done = m_store.trusted([&](StoreConnection& c) {
        const Response l = c.query(QStringLiteral("SELECT PolicyNo FROM FernLocations "
                                                  "WHERE LocationInternalId = :Loc"),
                                   {Param::integer(QStringLiteral("Loc"), target)}, 1);
        if (!l.ok)
            return l;
        if (l.rows.isEmpty() || !allowsPolicy(s, l.rows.first().value(0).toString())) {
            refusal = QStringLiteral("Location %1 is not one of your locations; assets can "
                                     "only be moved to a location of your own policies.")
                          .arg(target);
            return refused(refusal);
        }
        // Kept for the report rows, which store the policy number beside the location.
        const QString targetPolicy = l.rows.first().value(0).toString();
        for (const qint64 id : ids) {
            QString error;
            const AssetPlace place = placeOf(c, id, &error);
            if (!error.isEmpty())
                return Response::failure(QStringLiteral("sql"), error);
            if (!place.found || !allowsPolicy(s, place.policyNo)) {
                refusal = notYours(id);
                return refused(refusal);
            }
            // Guards against a client working from an outdated list. It also catches an id named
            // twice: moving 5 and 5 from location 1 to 2, the second pass finds asset 5 already at
            // 2 and refuses the whole move.
            if (place.locationId != source) {
                refusal = QStringLiteral("Asset %1 is no longer at location %2; refresh the "
                                         "list and try again.")
                              .arg(id)
                              .arg(source);
                return refused(refusal);
            }
            const QList<Param> ps{Param::integer(QStringLiteral("Id"), id),
                                  Param::integer(QStringLiteral("Loc"), target),
                                  Param::text(QStringLiteral("Pol"), targetPolicy)};
            Response u = c.exec(QStringLiteral("UPDATE FernAssets SET LocationInternalId = :Loc "
                                               "WHERE AssetInternalId = :Id"),
                                ps);
            if (!u.ok)
                return u;
            // The report store follows: the asset's reports name its current place.
            u = c.exec(QStringLiteral("UPDATE Global SET CurFernLocId = :Loc, CurPolNo = :Pol "
                                      "WHERE AssetId = :Id"),
                       ps);
            if (!u.ok)
                return u;
            // Written for each asset, so moving three assets leaves three audit rows. No reason is
            // recorded for a move.
            u = audit(c, s, QStringLiteral("Move"), id, source, target, QString());
            if (!u.ok)
                return u;
        }
        // A default Response counts as success; it is reached only when every asset in the list
        // has been moved and audited.
        return Response();
    });
    if (!refusal.isEmpty())
        return outcome(false, refusal);
    if (!done.ok)
        return done;
    return outcome(true, QString());
}

void AssetRegisterMethods::registerWith(RequestDispatcher& dispatcher,
                                        const AssetRegisterMethods& m) {
    using Fn = Response (AssetRegisterMethods::*)(const Request&, const Session&) const;
    // Pairs each call name on the wire with the member function that answers it. The names must
    // match what clients send, and a new method needs an entry here to become reachable.
    static const std::pair<const char*, Fn> kMethods[] = {
        {"AstaDataModule.GetFernLocationListV2", &AssetRegisterMethods::locationList},
        {"AstaDataModule.GetFernAssetList", &AssetRegisterMethods::assetList},
        {"AstaDataModule.GetFernSearch", &AssetRegisterMethods::search},
        {"AstaDataModule.TXB_DeleteAsset", &AssetRegisterMethods::deleteAsset},
        {"AstaDataModule.TXB_MoveAssetLocation", &AssetRegisterMethods::moveAssets},
    };
    for (const auto& entry : kMethods) {
        // The pointer is copied into the lambda, so the stored handler holds no reference to this
        // function's parameters or loop variables, which are gone by the time a call arrives.
        const AssetRegisterMethods* self = &m;
        const auto fn = entry.second; // a named copy: clang before 16 cannot capture bindings
        dispatcher.addAssetMethod(
            QLatin1String(entry.first),
            [self, fn](const Request& r, const Session& s) { return (self->*fn)(r, s); });
    }
}

} // namespace qd::server
