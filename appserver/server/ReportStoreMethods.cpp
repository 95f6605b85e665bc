/*
 * Carries out login, logout, password change, report fetching and report mailing for the server.
 * Apart from logout, each call reads its inputs through MethodParams and returns that error before
 * it touches the store. Database work runs in lambdas handed to Store::trusted, which pass their
 * rows out through captured Response variables. Login builds the row scope that goes into the
 * session, and fetching and mailing later test a report's policy number against it. The throttles
 * and the mail quota live in the shared Impl, so their counts carry over from one request to the
 * next.
 */
#include "appserver/server/ReportStoreMethods.h"

#include "appserver/server/AccountScope.h"
#include "appserver/server/LoginThrottle.h"
#include "appserver/server/MailComposer.h"
#include "appserver/server/MailDelivery.h"
#include "appserver/server/MailQuota.h"
#include "appserver/server/MethodParams.h"
#include "appserver/store/PasswordHasher.h"
#include "appserver/store/Schema.h"
#include "appserver/store/Store.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

namespace qd::server {

using protocol::FieldType;
using protocol::Param;
using protocol::Response;

namespace {

// Both length limits count code points (see characterCount), not the UTF-16 units of a QString.
constexpr int kMinPasswordLength = 8;
constexpr int kMaxPasswordLength = 256;
// History rows compared with a new password; the current hash is compared separately.
constexpr int kPasswordHistoryChecked = 5;
// Must not be smaller than kPasswordHistoryChecked, or pruning would delete rows that the reuse
// check still needs.
constexpr int kPasswordHistoryKept = 10;

// The account row "Login" answers with, plus the stored hash (removed before answering).
constexpr const char* kLoginSql =
    "SELECT u.UId AS UID, u.Filter, u.LockFilter, u.TPU, u.PasswdPolicy, u.GroupId, u.PassLock, "
    "u.NotifyEmail, u.CTitle01, u.CTitle02, u.CTitle03, u.CTitle04, u.CTitle05, u.CTitle06, "
    "u.CTitle07, u.CTitle08, u.CTitle09, u.CTitle10, c.PasswordHash, u.Name "
    "FROM Users u LEFT JOIN UserCredentials c ON c.UserId = u.UId WHERE u.Name = :Name";

// COALESCE takes the column ending in 2 first and falls back only on null: IgnoreOverdue2 = 0 wins
// over IgnoreOverdue = 1. The left join keeps a report that has no comments row. PolNo is read for
// the scope check and is not part of the answer.
constexpr const char* kReportFieldsSql =
    "SELECT g.VELRepId, COALESCE(g.IgnoreOverdue2, g.IgnoreOverdue, 0) AS IgnoreOverdue, "
    "COALESCE(g.ActionsComplete2, g.ActionsComplete, 0) AS ActionsComplete, g.UserStatus, "
    "g.ReportDate, g.Brand, x.UserComments, g.PolNo "
    "FROM Global g LEFT JOIN Comments x ON x.VELRepId = g.VELRepId WHERE g.ReportId = :ReportId";

// Reads a column of the first row. An unknown column or an empty result gives an invalid QVariant,
// which the callers' conversions turn into 0 or an empty text, so code that must tell "absent"
// from "zero" has to look at the rows itself.
QVariant cell(const Response& r, const char* column) {
    const int i = r.columnIndex(QLatin1String(column));
    if (i < 0 || r.rows.isEmpty())
        return {};
    return r.rows.first().value(i);
}

// Accepts a real date-time value or a text, trying the formats from the most to the least
// detailed; a date without a time becomes midnight. Null or unreadable input gives an invalid
// QDateTime, which the caller has to test for.
QDateTime toDateTime(const QVariant& v) {
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString s = v.toString();
    QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s, Qt::ISODate), QTime(0, 0));
    // Only the date and time parts are kept, so an offset in the text is dropped without shifting
    // the hour: a text ending in 10:00:00Z becomes 10:00 local time.
    return dt.isValid() ? QDateTime(dt.date(), dt.time()) : QDateTime();
}

// A refused password change is still an ok response; the client learns the outcome from Success
// and ErrorString. Response::failure is used for bad parameters and for server errors instead.
Response changeAnswer(bool success, const QString& error) {
    Response r;
    r.outputs = {Param::boolean(QStringLiteral("Success"), success),
                 Param::text(QStringLiteral("ErrorString"), error)};
    return r;
}

// The codes used here are 0 for a message handed on, 1 for one stopped by the quota, the relay or
// the outbox, and 2 for one whose addresses, attachment or content cannot be used.
Response mailAnswer(int code, const QString& message) {
    Response r;
    r.outputs = {Param::integer(QStringLiteral("ResultCode"), code),
                 Param::text(QStringLiteral("ErrorMessage"), message)};
    return r;
}

// QString::size() counts a character outside the basic plane twice. Seven emoji have size 14 but
// count as 7 here, which is below the minimum of 8.
int characterCount(const QString& s) {
    return int(s.toUcs4().size());
}

Response notFound() {
    return Response::failure(QStringLiteral("not_found"), QStringLiteral("Report not found"));
}

// Closed by default: a session without a scope, or a report whose policy number is null, is out of
// scope before allowsPolicy is even asked.
bool inScope(const Session& s, const QVariant& polNo) {
    return s.scope && !polNo.isNull() && s.scope->allowsPolicy(polNo.toString().toStdString());
}

// Replaces the store's own error, so that database texts do not reach the client.
Response internalError() {
    return Response::failure(QStringLiteral("internal"),
                             QStringLiteral("The server could not complete the request."));
}

// The keys under which wrong old passwords of "ChangePassword" are counted: the session (by a
// digest, so that no live token is kept in memory) and the account.
const QString kSessionKind = QStringLiteral("session");
const QString kAccountKind = QStringLiteral("account");

QString sessionDigest(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256).toHex());
}

} // namespace

// The store, the session manager and the settings are held by reference and must outlive this
// object. The settings are therefore read live on each call, except for the values that the
// constructor hands to the throttles and the quota.
struct ReportStoreMethods::Impl {
    Store& store;
    SessionManager& sessions;
    const ServerSettings& settings;
    QString outboxDir;
    LoginThrottle throttle;
    LoginThrottle changeThrottle;
    MailQuota mailQuota;

    Impl(Store& st, SessionManager& se, const ServerSettings& s, const QString& outbox);
};

namespace {

// The limits are copied once, when Impl is built, and MailQuota keeps them const, so a later
// change of the settings does not reach the running quota. MailAllowance expects values of at
// least 1; nothing is adjusted here, so the settings must keep to that.
MailAllowance mailAllowance(const ServerSettings& s) {
    MailAllowance a;
    a.accountMessagesPerHour = s.accountMessagesPerHour;
    a.accountBytesPerHour = s.accountBytesPerHour;
    a.sessionMessagesPerHour = s.sessionMessagesPerHour;
    a.sessionBytesPerHour = s.sessionBytesPerHour;
    return a;
}

} // namespace

// Both throttles take the login settings for free failures and first delay and differ only in
// name; wrong old passwords and failed logins go to separate throttle objects.
ReportStoreMethods::Impl::Impl(Store& st, SessionManager& se, const ServerSettings& s,
                               const QString& outbox)
    : store(st)
    , sessions(se)
    , settings(s)
    , outboxDir(outbox)
    , throttle(st, QStringLiteral("login"), s.loginFreeFailures,
               std::chrono::seconds(s.loginFirstDelaySeconds))
    , changeThrottle(st, QStringLiteral("password-change"), s.loginFreeFailures,
                     std::chrono::seconds(s.loginFirstDelaySeconds))
    , mailQuota(mailAllowance(s)) {}

ReportStoreMethods::ReportStoreMethods(Store& store, SessionManager& sessions,
                                       const ServerSettings& settings, const QString& outboxDir)
    : d(std::make_unique<Impl>(store, sessions, settings, outboxDir)) {}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
ReportStoreMethods::~ReportStoreMethods() = default;

// An unrecognised name or password is not reported as an error: the answer then has its columns
// but no rows and no session, in the same shape as for a pair that must wait. Success adds one
// account row and the token of a new session. The steps depend on their order: throttle,
// verification, rehash, scope, and the session last, so that no session exists for an account
// refused on the way.
Response ReportStoreMethods::login(const protocol::Request& r, const QString& clientAddress) {
    MethodParams in(r.params);
    const QString name = in.text(QStringLiteral("Name"));
    const QString pass = in.text(QStringLiteral("Pass"));
    if (!in.ok())
        return in.failure();

    Response account;
    const Response read = d->store.trusted(
        [&](StoreConnection& c) {
            account =
                c.query(QLatin1String(kLoginSql), {Param::text(QStringLiteral("Name"), name)}, 2);
            return account;
        },
        TrustedMode::Read);
    if (!read.ok)
        return internalError();

    const int hashColumn = account.columnIndex(QStringLiteral("PasswordHash"));
    const int nameColumn = account.columnIndex(QStringLiteral("Name"));
    // The query asks for at most two rows, enough to notice a name that is not unique. Two rows
    // are treated like none, rather than letting one of them be picked.
    const bool found = account.rows.size() == 1 && hashColumn >= 0;
    const QString stored = found ? account.rows.first().value(hashColumn).toString() : QString();

    Response answer;
    for (int i = 0; i < account.columns.size(); ++i)
        if (i != hashColumn && i != nameColumn)
            answer.columns.append(account.columns[i]);
    // A pair that must wait is refused before any hashing: waiting is the only way on, and a
    // flood of such attempts costs next to nothing. (The answer is the same for any password.)
    if (d->throttle.blocked(clientAddress, name))
        return answer;
    // Every other path verifies one hash, so a wrong name takes as long as a wrong password.
    const bool matches =
        PasswordHasher::verify(pass, stored.isEmpty() ? PasswordHasher::dummyHash() : stored);
    // A match alone is not enough: without a stored hash the verification ran against the dummy
    // hash, and its result must not let anyone in. An empty name is refused even if a row had one.
    if (!found || stored.isEmpty() || !matches || name.isEmpty()) {
        d->throttle.failed(clientAddress, name);
        return answer; // no rows: name or password not recognised
    }
    d->throttle.succeeded(clientAddress, name);

    QVariantList row = account.rows.first();
    // The higher index goes first because a removal shifts the cells behind it. With the hash at
    // 18 and Name at 19, removing 18 first would move Name to 18 and the second removal would miss
    // it. The 18 cells left line up with answer.columns.
    row.removeAt(std::max(hashColumn, nameColumn));
    row.removeAt(std::min(hashColumn, nameColumn));
    answer.rows.append(row);
    const qint64 uid = cell(account, "UID").toLongLong();

    // This is the moment when the plain password is at hand to be hashed anew. Comparing with the
    // old hash in the UPDATE keeps a password changed in the meantime from being overwritten. The
    // result is not checked, since login can go on with the old hash.
    if (PasswordHasher::needsRehash(stored)) {
        const QString fresh = PasswordHasher::hash(pass);
        if (!fresh.isEmpty())
            d->store.trusted([&](StoreConnection& c) {
                return c.exec(QStringLiteral("UPDATE UserCredentials SET PasswordHash = :New "
                                             "WHERE UserId = :UserId AND PasswordHash = :Old"),
                              {Param::text(QStringLiteral("New"), fresh),
                               Param::integer(QStringLiteral("UserId"), uid),
                               Param::text(QStringLiteral("Old"), stored)});
            });
    }
    // The account's scope comes from its own row; an account whose filter cannot be applied
    // does not get in at all rather than seeing more than it should.
    QString why;
    // The values come from account and not from answer, whose row no longer holds Name.
    const std::shared_ptr<const RowScope> scope = AccountScope::forAccount(
        d->store, uid, cell(account, "Name").toString(), cell(account, "TPU").toInt(),
        cell(account, "Filter").toString(), cell(account, "LockFilter").toString(), &why);
    if (!scope)
        return Response::failure(QStringLiteral("forbidden"), why);
    // The session carries the account's own spelling of its name, so that whichever server
    // rebuilds it from the store writes the same name into the audit.
    answer.session = d->sessions.open(
        {uid, cell(account, "Name").toString(), scope, cell(account, "TPU").toInt(),
         cell(account, "Filter").toString(), cell(account, "LockFilter").toString()});
    // An empty token means that no session was opened. Returning a failure discards the prepared
    // answer, so the client does not get an account row without a session to go with it.
    if (answer.session.isEmpty())
        return Response::failure(QStringLiteral("sessions_full"),
                                 QStringLiteral("The server has as many open sessions as it "
                                                "holds. Please try again later."));
    return answer;
}

// The reply is the same empty success whatever close() finds, so the client cannot tell whether
// the session was still open.
Response ReportStoreMethods::logout(const protocol::Request& r) {
    d->sessions.close(r.session);
    return Response();
}

// Checks the caller before the new password: own account, waiting time, locked password and old
// password come first. Someone who does not know the old password thus learns nothing about
// whether the new one is long enough or was used before. Refusals for the user come as Success =
// false; bad parameters and store or hashing errors come as failures.
Response ReportStoreMethods::changePassword(const protocol::Request& r, const Session& s) {
    MethodParams in(r.params);
    const qint64 uid = in.integer(QStringLiteral("uid"));
    const QString oldPass = in.text(QStringLiteral("oldPass"));
    const QString newPass = in.text(QStringLiteral("newPass"));
    if (!in.ok())
        return in.failure();
    if (uid != s.userId)
        return changeAnswer(false, QStringLiteral("You can only change your own password."));
    // Guessing the old password is slowed like guessing at login, per session and per account
    // (a thief of one session must not get a fresh count from another).
    const QString sessionId = sessionDigest(r.session);
    const QString accountId = QString::number(uid);
    // The longer wait decides: 0 for the session and 30 for the account still means waiting 30
    // seconds.
    const auto wait = std::max(d->changeThrottle.remaining(kSessionKind, sessionId),
                               d->changeThrottle.remaining(kAccountKind, accountId));
    if (wait.count() > 0)
        return changeAnswer(false, QStringLiteral("Too many wrong passwords. Please wait %1 "
                                                  "seconds before trying again.")
                                       .arg(wait.count()));

    // Read what is needed, verify outside any transaction (hashing is slow), then write with a
    // check that nobody changed the password in between.
    Response cred, history, user;
    const Response read = d->store.trusted(
        [&](StoreConnection& c) {
            const QList<Param> p{Param::integer(QStringLiteral("UserId"), uid)};
            user = c.query(QStringLiteral("SELECT PassLock FROM Users WHERE UId = :UserId"), p, 1);
            if (!user.ok)
                return user;
            cred = c.query(
                QStringLiteral("SELECT PasswordHash FROM UserCredentials WHERE UserId = :UserId"),
                p, 1);
            if (!cred.ok)
                return cred;
            // Newest first, so that the row limit keeps the latest entries and not the oldest.
            history = c.query(QStringLiteral("SELECT PasswordHash FROM PasswordHistory WHERE "
                                             "UserId = :UserId ORDER BY EntryNo DESC"),
                              p, kPasswordHistoryChecked);
            return history;
        },
        TrustedMode::Read);
    if (!read.ok)
        return internalError();
    if (user.rows.isEmpty() || cred.rows.isEmpty())
        return changeAnswer(false, QStringLiteral("The account was not found."));
    // Only the value 1 locks the password; a null reads as 0 and leaves it changeable.
    if (cell(user, "PassLock").toLongLong() == 1)
        return changeAnswer(false,
                            QStringLiteral("The password of this account cannot be changed."));
    const QString current = cell(cred, "PasswordHash").toString();
    // A wrong old password is charged to both keys, matching the two waits asked for above.
    if (!PasswordHasher::verify(oldPass, current)) {
        d->changeThrottle.failed(kSessionKind, sessionId);
        d->changeThrottle.failed(kAccountKind, accountId);
        return changeAnswer(false, QStringLiteral("The existing password is not correct."));
    }
    // Reported before the new password is looked at: the old one was right, so a new one that is
    // too short or reused does not count as a guess.
    d->changeThrottle.succeeded(kSessionKind, sessionId);
    d->changeThrottle.succeeded(kAccountKind, accountId);
    if (characterCount(newPass) < kMinPasswordLength)
        return changeAnswer(false, QStringLiteral("The new password must be at least %1 "
                                                  "characters long.")
                                       .arg(kMinPasswordLength));
    if (characterCount(newPass) > kMaxPasswordLength)
        return changeAnswer(false, QStringLiteral("The new password must not be longer than %1 "
                                                  "characters.")
                                       .arg(kMaxPasswordLength));
    // A stored hash can only be tested by verifying the password against it, which is slow. The
    // loop therefore stops at the first match and is skipped when the current password already
    // matches.
    bool reused = PasswordHasher::verify(newPass, current);
    for (int i = 0; !reused && i < history.rows.size(); ++i)
        reused = PasswordHasher::verify(newPass, history.rows[i].value(0).toString());
    if (reused)
        return changeAnswer(false, QStringLiteral("The new password must differ from your last "
                                                  "%1 passwords.")
                                       .arg(kPasswordHistoryChecked));

    const QString fresh = PasswordHasher::hash(newPass);
    // Hashing reports failure with an empty text. Storing that would lock the user out, because
    // login refuses an account whose hash is empty.
    if (fresh.isEmpty())
        return internalError();
    const QDateTime now = QDateTime::currentDateTime();
    bool raced = false;
    const Response write = d->store.trusted([&](StoreConnection& c) {
        const Param id = Param::integer(QStringLiteral("UserId"), uid);
        // The condition on the old hash is the check against a race: if another change got in
        // since the read, no row matches and affected is 0. The lambda then returns before the
        // history is touched.
        Response u = c.exec(QStringLiteral("UPDATE UserCredentials SET PasswordHash = :New "
                                           "WHERE UserId = :UserId AND PasswordHash = :Old"),
                            {id, Param::text(QStringLiteral("New"), fresh),
                             Param::text(QStringLiteral("Old"), current)});
        if (!u.ok)
            return u;
        if (u.affected != 1) {
            raced = true;
            return Response::failure(QStringLiteral("conflict"), QString());
        }
        // The replaced hash goes into the history, not the new one, which is already in
        // UserCredentials and is compared from there at the next change.
        Response h = c.exec(QStringLiteral("INSERT INTO PasswordHistory (UserId, PasswordHash, "
                                           "CreatedWhen) VALUES (:UserId, :Old, :Now)"),
                            {id, Param::text(QStringLiteral("Old"), current),
                             Param::dateTime(QStringLiteral("Now"), now)});
        if (!h.ok)
            return h;
        // Keeps the newest entries by EntryNo: with entries 1 to 11 after the insert, 2 to 11 stay
        // and 1 is deleted. Only the constant is put into the SQL text; the user id is bound.
        Response prune = c.exec(
            QStringLiteral("DELETE FROM PasswordHistory WHERE UserId = :UserId AND EntryNo NOT IN "
                           "(SELECT EntryNo FROM PasswordHistory WHERE UserId = :UserId "
                           "ORDER BY EntryNo DESC LIMIT %1)")
                .arg(kPasswordHistoryKept),
            {id});
        if (!prune.ok)
            return prune;
        return c.exec(QStringLiteral("INSERT INTO PasswordManagement (UserId, CreationDate) "
                                     "VALUES (:UserId, :Now)"),
                      {id, Param::dateTime(QStringLiteral("Now"), now)});
    });
    // Tested before write.ok, because a race also makes the write fail and would otherwise be
    // reported as an internal error.
    if (raced)
        return changeAnswer(false, QStringLiteral("The password was changed at the same time "
                                                  "elsewhere; please try again."));
    if (!write.ok)
        return internalError();
    // Other sessions of this account were opened with the old password: end them.
    d->sessions.closeOthers(uid, r.session);
    return changeAnswer(true, QString());
}

// Reads the fields, the body and the seen mark in one read-only step, writes a missing mark in a
// second step, and builds the answer from the captured rows. The UserId sent must be the session's
// own; it cannot be used to read or mark a report for somebody else.
Response ReportStoreMethods::fetchReport(const protocol::Request& r, const Session& s) {
    MethodParams in(r.params);
    const qint64 reportId = in.integer(QStringLiteral("ReportId"));
    in.integerOr(QStringLiteral("VELRepId"), 0); // sent as 0 by the client; type-checked only
    const qint64 userId = in.integer(QStringLiteral("UserId"));
    if (!in.ok())
        return in.failure();
    if (userId != s.userId)
        return Response::failure(QStringLiteral("forbidden"),
                                 QStringLiteral("The report was requested for another user."));

    Response fields, body;
    bool seen = false;
    // Reading takes no write lock, so fetches never queue behind annotation saves.
    const Response read = d->store.trusted(
        [&](StoreConnection& c) {
            fields = c.query(QLatin1String(kReportFieldsSql),
                             {Param::integer(QStringLiteral("ReportId"), reportId)}, 1);
            if (!fields.ok)
                return fields;
            // A report outside the session's scope is answered like one that does not exist.
            if (fields.rows.isEmpty() || !inScope(s, cell(fields, "PolNo")))
                return notFound();
            // Read only after the scope check, so the body of a report the session may not see is
            // not loaded.
            body = c.query(QLatin1String(kFetchReportBodySql),
                           {Param::integer(QStringLiteral("ReportId"), reportId)}, 1);
            if (!body.ok)
                return body;
            const Response already = c.query(
                QStringLiteral("SELECT 1 FROM UserSeen WHERE UserId = :UserId "
                               "AND VELRepId = :VELRepId"),
                {Param::integer(QStringLiteral("UserId"), userId),
                 Param::integer(QStringLiteral("VELRepId"), cell(fields, "VELRepId").toLongLong())},
                1);
            if (!already.ok)
                return already;
            seen = !already.rows.isEmpty();
            // An empty success is enough here, since the rows have already reached the outer
            // variables.
            return Response();
        },
        TrustedMode::Read);
    if (read.ok && !seen) {
        // Opening a report marks it read for this user (first time only). The mark is a side
        // effect: when it cannot be written the report is still delivered.
        d->store.trusted([&](StoreConnection& c) {
            // Two fetches at the same time can both find no mark; OR IGNORE lets the second insert
            // pass quietly when the key is already there.
            return c.exec(
                QStringLiteral("INSERT OR IGNORE INTO UserSeen (UserId, VELRepId, TimeSeen) "
                               "VALUES (:UserId, :VELRepId, :Now)"),
                {Param::integer(QStringLiteral("UserId"), userId),
                 Param::integer(QStringLiteral("VELRepId"), cell(fields, "VELRepId").toLongLong()),
                 Param::dateTime(QStringLiteral("Now"), QDateTime::currentDateTime())});
        });
    }
    // Only "not_found" is passed on as it is; other errors of the read become the general answer.
    if (!read.ok)
        return read.errorCode == QLatin1String("not_found") ? read : internalError();

    // The PDF takes precedence: theHTML carries the stored text only when the PDF is null or
    // empty, so the client does not receive both bodies.
    const QByteArray pdf = cell(body, "PDFData").toByteArray();
    // An unreadable date stays invalid and is sent below as a null that keeps the DateTime type,
    // instead of failing the whole fetch.
    const QDateTime reportDate = toDateTime(cell(fields, "ReportDate"));
    Response answer;
    answer.outputs = {
        Param::binary(QStringLiteral("PDFData"), pdf.isNull() ? QByteArray("") : pdf),
        Param::text(QStringLiteral("theHTML"),
                    pdf.isEmpty() ? cell(body, "theHTML").toString() : QString(QLatin1String(""))),
        Param::integer(QStringLiteral("VELRepId"), cell(fields, "VELRepId").toLongLong()),
        Param::integer(QStringLiteral("IgnoreOverdue"), cell(fields, "IgnoreOverdue").toLongLong()),
        Param::integer(QStringLiteral("ActionsComplete"),
                       cell(fields, "ActionsComplete").toLongLong()),
        Param::text(QStringLiteral("UserStatus"), cell(fields, "UserStatus").toString()),
        Param::text(QStringLiteral("UserComments"), cell(fields, "UserComments").toString()),
        reportDate.isValid() ? Param::dateTime(QStringLiteral("ReportDate"), reportDate)
                             : Param::null(QStringLiteral("ReportDate"), FieldType::DateTime),
        Param::text(QStringLiteral("Brand"), cell(fields, "Brand").toString()),
    };
    // Text outputs are never null: an absent value reads as an empty text.
    for (Param& p : answer.outputs)
        if (p.type == FieldType::Text && p.value.isNull())
            p.value = QString(QLatin1String(""));
    return answer;
}

// Runs in the order inputs, scope, addresses and size, composing, quota, delivery, so that nothing
// is charged or sent for a message refused earlier. From the address check on, each outcome goes
// through logged(); refusals before that point leave no row in EmailLog.
Response ReportStoreMethods::emailReport(const protocol::Request& r, const Session& s) {
    MethodParams in(r.params);
    const qint64 velRepId = in.integerOr(QStringLiteral("VELRepId"), 0);
    const QString toText = in.text(QStringLiteral("ToAddress"));
    const QString fromText = in.textOr(QStringLiteral("FromAddress"), QString());
    const QString subject = in.textOr(QStringLiteral("Subject"), QString());
    const QString message = in.textOr(QStringLiteral("TextMessage"), QString());
    const QByteArray data = in.binaryOr(QStringLiteral("Data"), QByteArray());
    const QString fileName = in.textOr(QStringLiteral("FileName"), QString());
    // Read for its type check only; the value is not used.
    in.integerOr(QStringLiteral("MHTFlag"), 0);
    if (!in.ok())
        return in.failure();
    // Mail about one report only for a report the session may see (0: a list extract).
    if (velRepId != 0) {
        Response policies;
        const Response read = d->store.trusted(
            [&](StoreConnection& c) {
                policies = c.query(
                    QStringLiteral("SELECT DISTINCT PolNo FROM Global WHERE VELRepId = :VELRepId"),
                    {Param::integer(QStringLiteral("VELRepId"), velRepId)});
                return policies;
            },
            TrustedMode::Read);
        if (!read.ok)
            return internalError();
        // Several policy numbers can belong to one VELRepId, and one within the scope is enough.
        // With no rows any_of is false, so an unknown report is answered like a hidden one.
        const bool visible =
            std::any_of(policies.rows.begin(), policies.rows.end(),
                        [&](const QVariantList& row) { return inScope(s, row.value(0)); });
        if (!visible)
            return notFound();
    }

    // Records an outcome and builds the matching answer in one step, which is why the code below
    // returns through it. The result of the insert is ignored: a message already sent is still
    // reported as sent when the log cannot be written. The client's texts are cut to fixed
    // lengths, so a huge input does not end up whole in the table.
    auto logged = [&](int code, const QString& error) {
        d->store.trusted([&](StoreConnection& c) {
            return c.exec(
                QStringLiteral("INSERT INTO EmailLog (SentWhen, UserId, VELRepId, ToAddress, "
                               "FromAddress, Subject, FileName, ResultCode, ErrorMessage) VALUES "
                               "(:Now, :UserId, :VELRepId, :ToAddress, :FromAddress, :Subject, "
                               ":FileName, :ResultCode, :ErrorMessage)"),
                {Param::dateTime(QStringLiteral("Now"), QDateTime::currentDateTime()),
                 Param::integer(QStringLiteral("UserId"), s.userId),
                 Param::integer(QStringLiteral("VELRepId"), velRepId),
                 Param::text(QStringLiteral("ToAddress"), toText.left(2000)),
                 Param::text(QStringLiteral("FromAddress"), fromText.left(500)),
                 Param::text(QStringLiteral("Subject"), subject.left(1000)),
                 Param::text(QStringLiteral("FileName"), fileName.left(500)),
                 Param::integer(QStringLiteral("ResultCode"), code),
                 Param::text(QStringLiteral("ErrorMessage"), error)});
        });
        return mailAnswer(code, error);
    };

    QString why;
    // The last argument is the highest number of addresses accepted. It is 1 for both sender texts
    // below, which is why they use first() alone.
    const auto to = MailComposer::parseAddressList(toText, &why, d->settings.maxRecipients);
    if (!to)
        return logged(2, QStringLiteral("To: %1").arg(why));
    if (data.size() > d->settings.maxAttachmentBytes)
        return logged(2, QStringLiteral("The attachment is larger than the server sends (%1 "
                                        "bytes).")
                             .arg(d->settings.maxAttachmentBytes));
    OutgoingMail mail;
    mail.to = *to;
    std::optional<Mailbox> userFrom;
    // A blank text counts as no sender given and is not parsed. Any other text must be valid even
    // when the server's own sender is used, because it may become the Reply-To.
    if (!fromText.trimmed().isEmpty()) {
        const auto from = MailComposer::parseAddressList(fromText, &why, 1);
        if (!from)
            return logged(2, QStringLiteral("From: %1").arg(why));
        userFrom = from->first();
    }
    // Relayed mail leaves under the server's own sender; the user's address becomes Reply-To so
    // that the relay never sends in someone else's name.
    const QString sender = d->settings.mailSender.trimmed();
    // With a configured sender, mail.from is that address and the user's goes to replyTo, which
    // stays empty if none was given. Without one, the user's address is the sender, and if that is
    // missing too the message is refused with code 2.
    if (!sender.isEmpty()) {
        const auto configured = MailComposer::parseAddressList(sender, &why, 1);
        if (!configured)
            return logged(2, QStringLiteral("The server's sender address is not valid."));
        mail.from = configured->first();
        mail.replyTo = userFrom;
    } else if (userFrom) {
        mail.from = *userFrom;
    } else {
        return logged(2, QStringLiteral("No sender address was given."));
    }
    mail.subject = subject;
    mail.text = message;
    mail.attachment = data;
    mail.attachmentName = fileName;
    // Composed before the quota is asked, because the quota counts the bytes of the finished
    // message and not just the attachment. A message that cannot be composed costs nothing.
    const auto bytes = MailComposer::compose(mail, &why);
    if (!bytes)
        return logged(2, why);

    // Every message handed on counts against the hour's allowance, whether the relay then takes
    // it or not. The session is known by a hash of its token, never the token itself.
    const QByteArray sessionKey =
        QCryptographicHash::hash(r.session.toUtf8(), QCryptographicHash::Sha256);
    // Charges account and session together or neither. With 200 messages allowed, the 200th finds
    // 199 entries and passes; the 201st finds 200 and is refused until the oldest entry is an hour
    // old.
    const QString refused = d->mailQuota.take(s.userId, sessionKey, bytes->size());
    if (!refused.isEmpty())
        return logged(1, refused);

    // Without a relay address the outbox file is the delivery and is reported with code 0. The
    // written path is not needed, hence the nullptr.
    if (d->settings.smtpUrl.trimmed().isEmpty()) {
        if (!MailDelivery::writeToOutbox(d->outboxDir, *bytes, d->settings.outboxMaxBytes, nullptr,
                                         &why))
            return logged(1, why);
        return logged(0, QString());
    }
    QStringList rcpt;
    for (const Mailbox& m : mail.to)
        rcpt.append(m.address);
    // The fields are filled by position and all three are QString, so reordering them in SmtpRelay
    // would swap values without a compile error. timeoutSeconds is left out and keeps its default
    // of 60.
    SmtpRelay relay{d->settings.smtpUrl.trimmed(), d->settings.smtpUser, d->settings.smtpPassword};
    // The envelope sender follows mail.from, so it is the server's own address whenever one is
    // configured.
    if (!MailDelivery::sendSmtp(relay, mail.from.address, rcpt, *bytes, &why))
        return logged(1, why);
    return logged(0, QString());
}

} // namespace qd::server
