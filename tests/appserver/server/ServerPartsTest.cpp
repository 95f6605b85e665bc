// Unit tests of the server's parts that need no network: mail composition, sessions, the access
// token, routing rules, settings and the TLS identity.

#include "appserver/server/AccessLog.h"
#include "appserver/server/AccessToken.h"
#include "appserver/server/CallQueue.h"
#include "appserver/server/LoginThrottle.h"
#include "appserver/server/MailComposer.h"
#include "appserver/server/MailQuota.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/RotatingLog.h"
#include "appserver/server/ServerSettings.h"
#include "appserver/server/SessionManager.h"
#include "appserver/server/TlsCertificate.h"
#include "appserver/store/Store.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace qd::server;
using qd::protocol::Param;
using qd::protocol::Request;
using qd::protocol::Response;

namespace {

// Sessions and login failures either live in the process or in a store shared by every server
// of a site; both must behave the same.
enum class Keeping { InProcess, InStore };

// GoogleTest appends this text to the test name, so a run shows names ending in /InProcess or
// /InStore. It has to be unique for each value and made of letters, digits or underscores.
std::string keepingName(const testing::TestParamInfo<Keeping>& i) {
    return i.param == Keeping::InProcess ? "InProcess" : "InStore";
}

// A throwaway SQLite store for the stored variants.
struct ScratchStore {
    // Declared before the store so that it is destroyed after it: the store is gone before the
    // directory with its file is removed.
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
    ScratchStore() {
        QString why;
        store = openSqliteStore(dir.filePath("store.sqlite"), &why);
        // A constructor cannot use the ASSERT macros, which return from the function. The failure
        // is recorded and the test goes on with a null store, so code that dereferences it must
        // not count on the test having stopped here.
        if (!store)
            ADD_FAILURE() << why.toStdString();
    }
};

// Builds a scope from the session's own fields, with its filter as the one policy. The stored
// session managers get this function as a callback, so a scope can be made again from a session
// read out of the store.
std::shared_ptr<const RowScope> scopeOf(const Session& s) {
    auto scope = std::make_shared<RowScope>();
    scope->userId = s.userId;
    scope->userName = s.userName;
    scope->policies.insert(RowScope::policyKey(s.filter.toStdString()));
    return scope;
}

class KeptThrottle : public testing::TestWithParam<Keeping> {
protected:
    // The throttle is a local of the test body and refers to this store, so the store has to live
    // in the fixture, which outlasts the body. It is opened for the in-process variant too.
    ScratchStore scratch;
    std::unique_ptr<LoginThrottle> make() {
        if (GetParam() == Keeping::InProcess)
            return std::make_unique<LoginThrottle>();
        return std::make_unique<LoginThrottle>(
            *scratch.store, "login", LoginThrottle::kFreeFailures, LoginThrottle::kFirstDelay);
    }
};

TEST_P(KeptThrottle, DelaysGrowPerAddressAndNameOnly) {
    using std::chrono::seconds;
    // Five failures are free, the sixth costs one second and each further one doubles the delay:
    // the tenth gives 16 seconds and the fifteenth 512. The sixteenth would give 1024 but is held
    // at the ceiling of 900, as is the thousandth.
    const struct {
        int failures;
        seconds delay;
    } delays[] = {{1, seconds(0)},   {5, seconds(0)},    {6, seconds(1)},    {7, seconds(2)},
                  {10, seconds(16)}, {15, seconds(512)}, {16, seconds(900)}, {1000, seconds(900)}};
    for (const auto& d : delays)
        EXPECT_EQ(LoginThrottle::delayAfter(d.failures), d.delay) << d.failures;

    auto throttle = make();
    LoginThrottle& t = *throttle;
    auto now = LoginThrottle::Clock::now();
    // Five free failures and one more, all at the same instant, give the one-second wait checked
    // below. The time is passed in, so the test never sleeps.
    for (int i = 0; i < 6; ++i)
        t.failed("10.0.0.9", "Customer50", now);
    EXPECT_TRUE(t.blocked("10.0.0.9", "customer50", now)) << "names compare without case";
    EXPECT_FALSE(t.blocked("10.0.0.1", "customer50", now)) << "the owner's address is not held";
    EXPECT_FALSE(t.blocked("10.0.0.9", "customer51", now));
    EXPECT_EQ(t.remaining("10.0.0.9", "customer50", now), seconds(1));
    // Attempts while waiting do not count; the wait passes.
    t.failed("10.0.0.9", "customer50", now);
    EXPECT_FALSE(t.blocked("10.0.0.9", "customer50", now + seconds(2)));
    // Success removes the record of this address and name. No other pair has failed here, so a
    // size of zero also shows that asking about unknown pairs leaves nothing behind.
    t.succeeded("10.0.0.9", "customer50");
    EXPECT_EQ(t.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, KeptThrottle, testing::Values(Keeping::InProcess, Keeping::InStore),
                         keepingName);

TEST(LoginThrottle, ServersOfOneStoreCountTogetherAndFamiliesApart) {
    ScratchStore scratch;
    // Two failures are free and the third starts a wait of 60 seconds. The third argument's family
    // name, "login" or "password-change", keeps counts apart within one store.
    LoginThrottle a(*scratch.store, "login", 2, std::chrono::seconds(60));
    LoginThrottle b(*scratch.store, "login", 2, std::chrono::seconds(60));
    LoginThrottle other(*scratch.store, "password-change", 2, std::chrono::seconds(60));
    const auto now = LoginThrottle::Clock::now();
    // Guesses spread over two servers add up, and a restarted server still knows them.
    a.failed("10.0.0.9", "customer50", now);
    // The first server sees two failures and this one sees one. Neither count alone passes the two
    // free failures; only the sum of three in the store does.
    b.failed("10.0.0.9", "customer50", now);
    a.failed("10.0.0.9", "customer50", now);
    EXPECT_TRUE(b.blocked("10.0.0.9", "customer50", now));
    LoginThrottle restarted(*scratch.store, "login", 2, std::chrono::seconds(60));
    EXPECT_EQ(restarted.remaining("10.0.0.9", "customer50", now), std::chrono::seconds(60));
    EXPECT_FALSE(other.blocked("10.0.0.9", "customer50", now));
    b.succeeded("10.0.0.9", "customer50");
    EXPECT_FALSE(a.blocked("10.0.0.9", "customer50", now));
}

// The hour slides: a message counts for exactly one hour after it was taken, and a refused
// message takes nothing from either allowance.
TEST(MailQuota, EachMessageCountsForOneHour) {
    using std::chrono::minutes;
    // The session limits are lower than the account limits, so the steps below can hit each of the
    // four on its own.
    MailAllowance a;
    a.sessionMessagesPerHour = 2;
    a.accountMessagesPerHour = 3;
    a.sessionBytesPerHour = 800;
    a.accountBytesPerHour = 900;
    MailQuota quota(a);
    // Times are handed to take(), so the hour passes without waiting. Starting 100 hours after the
    // clock's epoch keeps the time one hour earlier after the epoch as well.
    const auto t0 = MailQuota::Clock::time_point() + std::chrono::hours(100);
    // At minute 30 account 7 holds 200 bytes. B's 900 bytes pass its session limit of 800, its 750
    // bytes fit the session but make 950 for the account, and its 100 bytes then fit because
    // neither refusal was charged. That is the account's third message, so C is refused until
    // minute 70, when the message of minute 10 drops out. At exactly 60 minutes a message no
    // longer counts.
    const struct {
        const char* session;
        minutes at;
        qint64 bytes;
        const char* refusal; ///< "" when taken
    } steps[] = {
        {"A", minutes(0), 100, ""},
        {"A", minutes(10), 100, ""},
        {"A", minutes(20), 100, "session is reached: at most 2 messages"},
        {"B", minutes(30), 900, "session is reached: at most 800 bytes"},
        {"B", minutes(30), 750, "account is reached: at most 900 bytes"},
        {"B", minutes(30), 100, ""},
        {"C", minutes(40), 100, "account is reached: at most 3 messages"},
        {"A", minutes(59), 100, "session is reached: at most 2 messages"},
        {"A", minutes(60), 100, ""}, // the message of minute 0 is forgotten
        {"C", minutes(65), 100, "account is reached: at most 3 messages"},
        {"C", minutes(70), 100, ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.session) + " at " + std::to_string(s.at.count()));
        const QString got = quota.take(7, s.session, s.bytes, t0 + s.at);
        // The first check settles whether the message was taken; the second pins down which
        // allowance refused it and the limit named in the text.
        EXPECT_EQ(got.isEmpty(), !*s.refusal) << got.toStdString();
        EXPECT_TRUE(got.contains(QLatin1String(s.refusal))) << got.toStdString();
    }
    // Another account has its own allowance.
    EXPECT_EQ(quota.take(8, "D", 100, t0 + minutes(70)), QString());
}

TEST(RotatingLog, RotatesBySizeKeepsSomeAndIsOwnerOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("access.log");
    {
        QFile loose(path); // left behind with loose modes
        ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
        loose.write("old line\n");
        loose.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    }
    // The limit is 4096 bytes for a file, with two older files kept beside the current one.
    RotatingLog log(path, 4096, 2);
    // Each line has 4 digits and 500 dots, so at most eight fit in 4096 bytes. Forty lines need
    // five files, more than the three that may stay, which forces the oldest ones to be dropped.
    for (int i = 0; i < 40; ++i)
        log.append(QByteArray::number(i).rightJustified(4, '0') + QByteArray(500, '.'));
    for (const QString& f : {path, path + ".1", path + ".2"}) {
        QFile file(f);
        ASSERT_TRUE(file.exists()) << f.toStdString();
        // The limit is a hard one: a line that would carry the file past it has to go into a new
        // file.
        EXPECT_LE(file.size(), 4096) << f.toStdString();
        EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << f.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path + ".3"));
    QFile newest(path);
    ASSERT_TRUE(newest.open(QIODevice::ReadOnly));
    EXPECT_TRUE(newest.readAll().contains("0039...."));
}

TEST(AccessLog, NamesTablesButNeverValues) {
    // Names come in order of first appearance, without brackets, database or schema. A table named
    // twice is listed once even if the case differs, in its first spelling: global, then Global,
    // gives just global.
    const struct {
        const char* sql;
        QStringList tables;
    } cases[] = {
        {"SELECT a FROM Global g JOIN Comments c ON 1=1 WHERE x = 'secret'",
         {"Global", "Comments"}},
        {"select * from [KVDApplications].[dbo].[Lumbrel_Applications]", {"Lumbrel_Applications"}},
        {"Insert Into AltComments (a) Values (:a)", {"AltComments"}},
        {"UPDATE global SET x = 1 WHERE y IN (SELECT y FROM Global)", {"global"}},
        {"SELECT 'FROM Users' AS t", {"Users"}}, // a name inside a literal is still only a name
        {"SELECT getdate()", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AccessLog::tablesIn(QString::fromUtf8(c.sql)), c.tables) << c.sql;
}

TEST(CallQueue, ServesKeysInTurnAndRefusesWhenFull) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::vector<std::string> order;
    // One worker and seven waiting places. The queue is declared after the mutex, the flag and the
    // list its jobs refer to, so it is destroyed before them.
    CallQueue q(1, 7);
    // Hold the one worker so the queue fills.
    ASSERT_TRUE(q.submit("hold", [&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    }));
    // Wait until the worker has taken the holding job. While still queued it would use one of the
    // seven places, and a later submit would be refused too early.
    while (q.queued() != 0)
        std::this_thread::yield();
    auto job = [&](std::string name) {
        // The name is captured by value because the parameter is gone by the time the job runs;
        // the mutex and the list outlive the queue and can be captured by reference.
        return [&, name] {
            std::lock_guard lock(m);
            order.push_back(name);
        };
    };
    // Four heavy jobs and the three light ones below fill all seven places, so the eighth submit
    // finds none.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(q.submit("heavy", job("heavy" + std::to_string(i))));
    ASSERT_TRUE(q.submit("light1", job("light1")));
    ASSERT_TRUE(q.submit("light2", job("light2")));
    ASSERT_TRUE(q.submit("light1", job("light1b")));
    EXPECT_FALSE(q.submit("light3", job("light3"))) << "full: refused at once";
    {
        // The flag is set under the mutex so that the worker cannot test it, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    while (q.queued() != 0)
        std::this_thread::yield();
    // An empty queue means the last job was taken, not that it has finished. The list is read
    // below without the mutex, so stop() must not return before the worker is done.
    q.stop();
    // Keys take turns in the order they first arrived: heavy, light1, light2, then heavy and
    // light1 again. After that heavy alone has work left. Plain arrival order would have run all
    // four heavy jobs first.
    const std::vector<std::string> expected = {"heavy0",  "light1", "light2", "heavy1",
                                               "light1b", "heavy2", "heavy3"};
    EXPECT_EQ(order, expected);
}

TEST(MailComposer, AcceptsTypedAddressLists) {
    // Both semicolon and comma separate addresses, and an empty entry after a trailing separator
    // is dropped. The comma inside the quoted name "O'Neill, Pat" must not split the entry.
    struct Case {
        const char* text;
        QStringList addresses;
    } cases[] = {
        {"a@example.com", {"a@example.com"}},
        {" a@example.com ; b.c@sub.example.org,", {"a@example.com", "b.c@sub.example.org"}},
        {"Ann Smith <ann@example.com>", {"ann@example.com"}},
        {"\"O'Neill, Pat\" <pat@example.com>", {"pat@example.com"}},
    };
    for (const Case& c : cases) {
        QString why;
        const auto list = MailComposer::parseAddressList(QString::fromUtf8(c.text), &why);
        ASSERT_TRUE(list.has_value()) << c.text << ": " << why.toStdString();
        QStringList got;
        for (const Mailbox& m : *list)
            got << m.address;
        EXPECT_EQ(got, c.addresses) << c.text;
    }
}

TEST(MailComposer, RefusesBadAndInjectedAddresses) {
    // A list without a single address is refused like a malformed one, and so is a domain without
    // a dot. Line breaks matter most: addresses are written into headers, where text after a break
    // would become a header of its own.
    const char* cases[] = {
        "",
        " ; , ",
        "not-an-address",
        "a@b",
        "a@example.com\r\nBcc: victim@example.com",
        "a@example.com\nX-Injected: 1",
        "Name <a@example.com",
        "a b@example.com",
        "<>",
    };
    for (const char* c : cases) {
        QString why;
        EXPECT_FALSE(MailComposer::parseAddressList(QString::fromUtf8(c), &why).has_value()) << c;
        // A refusal has to come with a reason, for a blank list as well.
        EXPECT_FALSE(why.isEmpty()) << c;
    }
}

TEST(MailComposer, AttachmentNamesLoseFoldersAndControlCharacters) {
    EXPECT_EQ(MailComposer::safeFileName("REP-123.pdf"), "REP-123.pdf");
    // Both slash and backslash count as folder separators, whatever the platform, and the part
    // after the last one is kept. Each control character turns into one underscore, so CR and LF
    // give two. A name with nothing usable left becomes "attachment".
    EXPECT_EQ(MailComposer::safeFileName("../../etc/passwd"), "passwd");
    EXPECT_EQ(MailComposer::safeFileName("C:\\temp\\q-docket\\123.htm"), "123.htm");
    EXPECT_EQ(MailComposer::safeFileName("a\r\nb.pdf"), "a__b.pdf");
    EXPECT_EQ(MailComposer::safeFileName(""), "attachment");
    EXPECT_EQ(MailComposer::safeFileName("..."), "attachment");
    // The extension is matched without regard to case, and a name without one falls back to the
    // general binary type.
    EXPECT_EQ(MailComposer::mimeTypeFor("REP-1.PDF"), "application/pdf");
    EXPECT_EQ(MailComposer::mimeTypeFor("list.xlsx"),
              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    EXPECT_EQ(MailComposer::mimeTypeFor("noext"), "application/octet-stream");
}

TEST(MailComposer, ComposesMessageWithAttachment) {
    OutgoingMail m;
    m.from = {"Q-Docket", "server@example.com"};
    m.replyTo = Mailbox{"", "user@example.com"};
    m.to = {{"", "a@example.com"}, {"Bé", "b@example.com"}};
    m.subject = QStringLiteral("Report 1234 – ünïcode");
    m.text = QStringLiteral("Line one\nLine two, Grüße");
    // The length is given because the data holds a null byte, at which a plain C string would end.
    // The 19 bytes are 15 of text, three control bytes and the literal's own terminator.
    m.attachment = QByteArray("%PDF-1.4 binary\0\x01\x02", 19);
    m.attachmentName = QStringLiteral("REP-1234.pdf");
    QString why;
    const auto bytes = MailComposer::compose(m, &why);
    ASSERT_TRUE(bytes.has_value()) << why.toStdString();
    const QByteArray msg = *bytes;
    EXPECT_TRUE(msg.contains("From: Q-Docket <server@example.com>\r\n"));
    EXPECT_TRUE(msg.contains("Reply-To: user@example.com\r\n"));
    EXPECT_TRUE(msg.contains("a@example.com"));
    EXPECT_TRUE(msg.contains("b@example.com"));
    EXPECT_TRUE(msg.contains("Subject: Report 1234 =?UTF-8?")); // encoded non-ASCII
    EXPECT_TRUE(msg.contains("multipart/mixed"));
    EXPECT_TRUE(msg.contains("application/pdf"));
    EXPECT_TRUE(msg.contains("REP-1234.pdf"));
    EXPECT_TRUE(msg.contains("Content-Transfer-Encoding: base64"));
    // Sixteen base64 characters stand for the first twelve bytes, "%PDF-1.4 bin", and are short
    // enough not to meet a line fold.
    EXPECT_TRUE(msg.contains(QByteArray("%PDF-1.4 binary\0\x01\x02", 19).toBase64().left(16)));
    // Quoted-printable in the charset the header names.
    if (msg.contains("charset=utf-8")) {
        // The letters ü and ß are C3 BC and C3 9F in UTF-8 but FC and DF in ISO 8859-1. Either
        // charset can carry this text, so the bytes are judged by the one the header declares. The
        // line feed in the text has become CRLF.
        EXPECT_TRUE(msg.contains("Line one\r\nLine two, Gr=C3=BC=C3=9Fe"));
    } else {
        EXPECT_TRUE(msg.contains("charset=iso-8859-1") && msg.contains("Line two, Gr=FC=DFe"));
    }
    // ASSERT ends the test at the first bad byte instead of reporting each one.
    for (char ch : msg)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << "the message is 7-bit clean";
    // With CRLF throughout, a blank line reads CR LF CR LF, so two line feeds are never
    // neighbours.
    EXPECT_FALSE(msg.contains("\n\n")) << "every line ends in CRLF";
}

TEST(MailComposer, RefusesMultiLineSubject) {
    OutgoingMail m;
    m.from = {"", "server@example.com"};
    m.to = {{"", "a@example.com"}};
    // A break in the subject could start a second header, here a Bcc. compose() returns no message
    // at all rather than one with the break taken out.
    m.subject = QStringLiteral("Report\r\nBcc: victim@example.com");
    QString why;
    EXPECT_FALSE(MailComposer::compose(m, &why).has_value());
    EXPECT_FALSE(why.isEmpty());
}

class KeptSessions : public testing::TestWithParam<Keeping> {
protected:
    ScratchStore scratch;
    std::unique_ptr<SessionManager> make(std::chrono::seconds idle, int max) {
        if (GetParam() == Keeping::InProcess)
            return std::make_unique<SessionManager>(idle, max);
        // The stored variant also needs scopeOf, to give a session read back from the store its
        // scope.
        return std::make_unique<SessionManager>(idle, max, *scratch.store, scopeOf);
    }
};

TEST_P(KeptSessions, OpensTouchesExpiresAndCloses) {
    auto kept = make(std::chrono::minutes(10), 100);
    SessionManager& sessions = *kept;
    const QString a = sessions.open({7, "seven", {}, 0, {}, {}});
    const QString b = sessions.open({7, "seven", {}, 0, {}, {}});
    const QString c = sessions.open({8, "eight", {}, 0, {}, {}});
    // A token is 64 characters long, and two logins of the same user get different ones.
    EXPECT_EQ(a.size(), 64);
    EXPECT_NE(a, b);
    ASSERT_TRUE(sessions.touch(a).has_value());
    EXPECT_EQ(sessions.touch(a)->userId, 7);
    EXPECT_EQ(sessions.touch(c)->userName, "eight");

    // A token is accepted exactly as issued: an empty or short text, the same token in upper case,
    // or one whose last character is replaced by g finds no session.
    for (const QString& bad : {QString(), QStringLiteral("x"), a.toUpper(), a.left(63) + "g"})
        EXPECT_FALSE(sessions.touch(bad).has_value()) << bad.toStdString();

    // Ends the other sessions of user 7 but spares the one named; user 8 is not touched.
    sessions.closeOthers(7, a);
    EXPECT_TRUE(sessions.touch(a).has_value());
    EXPECT_FALSE(sessions.touch(b).has_value());
    EXPECT_TRUE(sessions.touch(c).has_value());

    sessions.close(c);
    EXPECT_FALSE(sessions.touch(c).has_value());

    // Moves the sessions' times back by 11 minutes, past the idle limit of 10, without waiting.
    // Expired sessions must then also be gone from the count.
    sessions.ageAllForTest(std::chrono::minutes(11));
    EXPECT_FALSE(sessions.touch(a).has_value());
    EXPECT_EQ(sessions.count(), 0);
}

TEST_P(KeptSessions, DropsLeastRecentlyUsedBeyondTheLimit) {
    // Beyond the limit the user's own least recently used session makes room; another user's
    // session never does: then the new one is refused.
    auto kept = make(std::chrono::minutes(10), 2);
    SessionManager& sessions = *kept;
    const QString first = sessions.open({1, "a", {}, 0, {}, {}});
    // Makes the first session clearly older than the two opened next, so the order of use does not
    // hang on clock resolution.
    sessions.ageAllForTest(std::chrono::seconds(2));
    const QString second = sessions.open({2, "b", {}, 0, {}, {}});
    // The limit of two is reached by one session each of users 1 and 2. User 1 opens another, so
    // user 1's first session is given up and user 2's stays.
    const QString third = sessions.open({1, "a", {}, 0, {}, {}});
    EXPECT_FALSE(sessions.touch(first).has_value());
    EXPECT_TRUE(sessions.touch(second).has_value());
    EXPECT_TRUE(sessions.touch(third).has_value());

    // User 3 has no session to give up, so open() returns an empty token. Callers have to check
    // for that.
    EXPECT_TRUE(sessions.open({3, "c", {}, 0, {}, {}}).isEmpty());
    EXPECT_TRUE(sessions.touch(second).has_value());
    EXPECT_TRUE(sessions.touch(third).has_value());
    EXPECT_TRUE(sessions.isOpen(second));
    EXPECT_FALSE(sessions.isOpen(first));

    // Expired sessions of anyone go first.
    sessions.ageAllForTest(std::chrono::minutes(11));
    // Both remaining sessions have been idle for 11 minutes, so the user refused above now finds
    // room.
    const QString fourth = sessions.open({3, "c", {}, 0, {}, {}});
    EXPECT_EQ(fourth.size(), 64);
    EXPECT_TRUE(sessions.touch(fourth).has_value());
}

INSTANTIATE_TEST_SUITE_P(Both, KeptSessions, testing::Values(Keeping::InProcess, Keeping::InStore),
                         keepingName);

TEST(SessionManager, ServersOfOneStoreShareSessions) {
    ScratchStore scratch;
    using std::chrono::minutes;
    // Held by pointer so that it can be replaced later, which stands for a restart of this server
    // while the other keeps running.
    auto a = std::make_unique<SessionManager>(minutes(10), 100, *scratch.store, scopeOf);
    SessionManager b(minutes(10), 100, *scratch.store, scopeOf);
    const QString token =
        a->open({7, "seven", scopeOf({7, "seven", {}, 1, "P1", ""}), 1, "P1", ""});
    const QString other = a->open({7, "seven", {}, 1, "P1", ""});

    // The other server rebuilds the session, scope and all, from the store.
    const auto there = b.touch(token);
    ASSERT_TRUE(there.has_value());
    EXPECT_EQ(there->userName, "seven");
    ASSERT_TRUE(there->scope);
    // Policy names compare without case. The session's filter P1 is the only policy scopeOf()
    // adds, so P2 is refused.
    EXPECT_TRUE(there->scope->allowsPolicy("p1"));
    EXPECT_FALSE(there->scope->allowsPolicy("P2"));

    // A restart forgets nothing; a logout on one server ends the session on the other once it
    // checks again.
    a = std::make_unique<SessionManager>(minutes(10), 100, *scratch.store, scopeOf);
    ASSERT_TRUE(a->touch(other).has_value());
    b.close(other);
    // The touch above made the session known to the restarted manager, which may answer from
    // memory until kRecheck has passed. Ageing by that interval makes it ask the store, where the
    // session has ended.
    a->ageAllForTest(SessionManager::kRecheck);
    EXPECT_FALSE(a->touch(other).has_value());
    EXPECT_TRUE(a->touch(token).has_value());

    // The store holds a digest of each token, never the token.
    Response rows;
    scratch.store->trusted([&](StoreConnection& c) {
        rows = c.query("SELECT TokenHash FROM ServerSessions", {});
        return rows;
    });
    // The other session was closed, so the row left belongs to the token compared below.
    ASSERT_EQ(rows.rows.size(), 1);
    const QByteArray kept = rows.rows.first().value(0).toByteArray();
    // Size alone proves little, since a 64-digit hex token would also decode to 32 bytes. The next
    // check therefore looks for the token's first 16 digits in the stored value.
    EXPECT_EQ(kept.size(), 32);
    EXPECT_FALSE(kept.toHex().contains(token.left(16).toLatin1()));
}

TEST(AccessToken, IsMd5HexOfTheTextAndCheckedInOnePlace) {
    // These are the published MD5 test values for the empty text and for abc.
    EXPECT_EQ(accessTokenFor(QString()), "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(accessTokenFor("abc"), "9098b617171e5464c43a69093fed6963");
    EXPECT_TRUE(methodNeedsAccessToken("AstaDataModule.TXB_UpdateAsset"));
    EXPECT_TRUE(methodNeedsAccessToken("astadatamodule.txb_deleteasset"));
    EXPECT_FALSE(methodNeedsAccessToken("AstaDataModule.GetFernAssetList"));

    const QString expected = accessTokenFor("abc");
    // The parameter name and the hex digits compare without case. A missing, empty or null value,
    // a number, a digest one character short and the digest of another text are all refused.
    struct Case {
        QList<Param> params;
        bool accepted;
    } cases[] = {
        {{Param::text("Token", expected)}, true},
        {{Param::text("token", expected.toUpper())}, true},
        {{}, false},
        {{Param::text("Token", QString())}, false},
        {{Param::text("Token", expected.left(31))}, false},
        {{Param::text("Token", accessTokenFor("abd"))}, false},
        {{Param::integer("Token", 5)}, false},
        {{Param::null("Token", qd::protocol::FieldType::Text)}, false},
    };
    for (const Case& c : cases) {
        Request r;
        r.kind = Request::Kind::Method;
        r.params = c.params;
        // An empty result means the request may go on; otherwise it holds the failure to send
        // back, with the code "token".
        const auto refused = checkAccessToken(r, expected);
        EXPECT_EQ(!refused.has_value(), c.accepted);
        if (refused) {
            EXPECT_FALSE(refused->ok);
            EXPECT_EQ(refused->errorCode, "token");
        }
    }
}

TEST(Routing, RelayTargetsSelectTheBackend) {
    using qd::protocol::RelayTarget;
    // Relay name, address and port must fit together. Ports 9000 and 9250 belong to AstaHttp.dll
    // and 9200 to AstaHttpText.Dll, so swapping them selects nothing. An address other than
    // loopback is refused even with a valid port, so a client cannot point the server at another
    // host.
    struct Case {
        RelayTarget target;
        std::optional<Backend> backend;
    } cases[] = {
        {{"scripts/AstaHttp.dll", "127.0.0.1", 9000, 60}, Backend::ReportStore},
        {{"scripts/astahttp.DLL", "localhost", 9250, 60}, Backend::AssetSystem},
        {{"scripts/AstaHttpText.Dll", "127.0.0.1", 9200, 60}, Backend::UpdateServer},
        {{"scripts/AstaHttp.dll", "127.0.0.1", 9200, 60}, std::nullopt},
        {{"scripts/AstaHttpText.Dll", "127.0.0.1", 9000, 60}, std::nullopt},
        {{"scripts/AstaHttp.dll", "10.0.0.5", 9000, 60}, std::nullopt},
        {{"scripts/AstaHttp.dll", "example.com", 9000, 60}, std::nullopt},
        {{"cgi/other.dll", "127.0.0.1", 9000, 60}, std::nullopt},
        {{"scripts/AstaHttp.dll", "127.0.0.1", 22, 60}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RequestDispatcher::backendFor(c.target), c.backend)
            << c.target.relay.toStdString() << " " << c.target.address.toStdString() << " "
            << c.target.serverPort;
}

TEST(Routing, RecognisesOnlyThePlantCodeProcedure) {
    // Case, brackets, surrounding blanks, one closing semicolon and the long form EXECUTE make no
    // difference, and the procedure may stand without its database and schema.
    for (const char* yes : {"EXEC TXB_Prod.dbo.LinkUpdate4", "exec txb_prod.dbo.linkupdate4;",
                            "  EXECUTE [TXB_Prod].[dbo].[LinkUpdate4]  ", "EXEC LinkUpdate4"})
        EXPECT_TRUE(isPlantCodeExec(yes)) << yes;
    // The whole text has to be this one call. A second statement after the semicolon, a different
    // procedure or a name with three qualifiers is refused.
    for (const char* no :
         {"SELECT * FROM TXBPlantCodes", "EXEC TXB_Prod.dbo.LinkUpdate4; DROP TABLE Users",
          "EXEC TXB_Prod.dbo.LinkUpdate5", "EXEC a.b.c.LinkUpdate4", ""})
        EXPECT_FALSE(isPlantCodeExec(no)) << no;
}

TEST(ServerSettings, CreatesDefaultsOwnerOnlyAndKeepsEdits) {
    QTemporaryDir dir;
    const QString path = dir.filePath("server.ini");
    ServerSettings s;
    QString why;
    // The file does not exist yet, so loading also writes it with default values and a newly made
    // token text.
    ASSERT_TRUE(loadServerSettings(path, &s, &why)) << why.toStdString();
    EXPECT_EQ(s.accessTokenText.size(), 32);
    EXPECT_EQ(s.maxRequestBytes, 32 << 20);
    EXPECT_TRUE(s.smtpUrl.isEmpty());
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
    {
        // The inner block matters: QSettings writes pending changes when it is destroyed, so the
        // edits are on disk before the file is loaded again.
        QSettings ini(path, QSettings::IniFormat);
        ini.setValue("Limits/MaxRows", 250);
        ini.setValue("Limits/SessionIdleMinutes", "not a number");
        ini.setValue("Mail/SmtpUrl", "smtp://mail.example.com:587");
    }
    ServerSettings again;
    ASSERT_TRUE(loadServerSettings(path, &again, &why));
    EXPECT_EQ(again.accessTokenText, s.accessTokenText) << "the token text stays";
    EXPECT_EQ(again.maxRows, 250);
    // A value that is not a number gives the built-in default instead of failing the whole load.
    EXPECT_EQ(again.sessionIdleMinutes, ServerSettings().sessionIdleMinutes);
    EXPECT_EQ(again.smtpUrl, "smtp://mail.example.com:587");

    ServerSettings other;
    QTemporaryDir dir2;
    ASSERT_TRUE(loadServerSettings(dir2.filePath("server.ini"), &other, &why));
    EXPECT_NE(other.accessTokenText, s.accessTokenText) << "each data directory has its own";
}

TEST(TlsCertificate, MakesSelfSignedIdentityForLoopbackOnce) {
    QTemporaryDir dir;
    TlsFiles files;
    QString why;
    ASSERT_TRUE(ensureTlsCertificate(dir.filePath("tls"), &files, &why)) << why.toStdString();
    // On Unix, Qt reports the rights of the owner and those of the current user separately. A file
    // readable and writable by its owner alone therefore shows all four flags.
    EXPECT_EQ(QFile::permissions(files.privateKey),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);

    QFile f(files.certificate);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pem = f.readAll();
    // The BIO reads straight from the array without copying, so pem must stay alive and unchanged
    // until the BIO is freed.
    BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    // These functions return 1 for a match, 0 for none and a negative value on error, so the check
    // is for anything but 1.
    EXPECT_NE(X509_check_host(cert, "example.com", 0, 0, nullptr), 1);
    // Trusting the file alone is enough to verify the server's certificate.
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference to the certificate. The one held here stays valid after
    // the store is freed and needs its own X509_free() at the end.
    X509_STORE_add_cert(store, cert);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, cert, nullptr);
    // Also checks that the certificate may be used by a TLS server, not just that the chain ends
    // in a trusted one.
    X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    EXPECT_EQ(X509_verify_cert(ctx), 1)
        << X509_verify_cert_error_string(X509_STORE_CTX_get_error(ctx));
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    const int days = [&] {
        int d = 0, s = 0;
        // A null start time means now. The result is in whole days with the rest in seconds, so a
        // certificate issued for exactly 3650 days would already show 3649.
        ASN1_TIME_diff(&d, &s, nullptr, X509_get0_notAfter(cert));
        return d;
    }();
    EXPECT_GE(days, 3650);
    X509_free(cert);

    TlsFiles again;
    ASSERT_TRUE(ensureTlsCertificate(dir.filePath("tls"), &again, &why));
    QFile f2(again.certificate);
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_EQ(f2.readAll(), pem) << "an existing certificate is kept";
}

} // namespace
