#include "appserver/server/AppServer.h"

#include "appserver/migrate/StoreCopy.h"
#include "appserver/pgstore/PgConnection.h"
#include "appserver/pgstore/PgStore.h"

#include "appserver/server/AccessLog.h"
#include "appserver/server/AccountScope.h"
#include "appserver/server/AssetMaintenanceMethods.h"
#include "appserver/server/AssetRegisterMethods.h"
#include "appserver/server/CallQueue.h"
#include "appserver/server/DataDirectory.h"
#include "appserver/server/HttpServer.h"
#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/RotatingLog.h"
#include "appserver/server/SchemeIssueMethods.h"
#include "appserver/server/SessionManager.h"
#include "appserver/server/TlsCertificate.h"
#include "appserver/server/WebPages.h"
#include "appserver/store/Store.h"
#include "protocol/RelayPath.h"
#include "protocol/Wire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrlQuery>

#include <algorithm>
#include <mutex>
#include <thread>

#include <sys/statvfs.h>

namespace qd::server {

namespace {

bool onReadOnlyDisk(const QString& dir) {
    struct statvfs fs {};
    return ::statvfs(QFile::encodeName(dir).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY);
}

constexpr const char* kRecoveryPathSuffix = "/webqdoc.dll/wx4";

bool isRecoveryPath(const std::string& path) {
    return QString::fromStdString(path).endsWith(QLatin1String(kRecoveryPathSuffix),
                                                 Qt::CaseInsensitive);
}

std::string cborError(const QString& code, const QString& message) {
    return protocol::encodeResponse(protocol::Response::failure(code, message)).toStdString();
}

HttpAnswer html(int status, const QByteArray& page) {
    return {status, "text/html; charset=utf-8", page.toStdString(), true, {}};
}

HttpAnswer plainText(int status, const char* text) {
    return {status, "text/plain; charset=utf-8", text, true, {}};
}

HttpAnswer cbor(int status, QByteArray body) {
    return {status, protocol::kContentType, {}, false, std::move(body)};
}

HttpAnswer refusal(int status, const std::string& code, const std::string& message) {
    return {status,
            protocol::kContentType,
            cborError(QString::fromStdString(code), QString::fromStdString(message)),
            false,
            {}};
}

// "name=..." from a form body (or the query), '+' standing for a space as forms send it.
QString formValue(const std::string& form, const QString& key) {
    QString text = QString::fromUtf8(form.data(), qsizetype(std::min<size_t>(form.size(), 4096)));
    text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrlQuery(text).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

struct AppServer::Impl {
    AppServerOptions options;
    ServerSettings settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<SessionManager> sessions;
    // Before the dispatcher, which calls into it: destroyed after it.
    std::unique_ptr<AssetRegisterMethods> assetMethods;
    std::unique_ptr<SchemeIssueMethods> schemeMethods;
    std::unique_ptr<AssetMaintenanceMethods> maintenanceMethods;
    std::unique_ptr<RequestDispatcher> dispatcher;
    std::unique_ptr<CallQueue> calls;
    std::unique_ptr<CallQueue> passwordCalls; ///< login and password change: they hash
    std::unique_ptr<HttpServer> http;
    int httpPort = 0, httpsPort = 0;
    TlsFiles tls;
    std::unique_ptr<RotatingLog> recoveryLog;
    std::unique_ptr<AccessLog> accessLog;
    bool running = false;
    // The last health check: at most one runs at a time, and its answer serves every ask for a
    // second, so a flood of /health takes no more than one worker turn a second.
    std::mutex healthMutex;
    std::chrono::steady_clock::time_point healthAt;
    bool healthOk = false, healthKnown = false, healthPending = false;

    QString path(const QString& name) const { return QDir(options.dataDir).filePath(name); }

    void log(const QString& line) const {
        if (options.log)
            options.log(line);
    }

    // An empty PostgreSQL store gets the demo data: the demo generator writes its SQLite store
    // into a temporary file of the data directory, and the store copy moves it in. A store that
    // holds rows is served as it is.
    bool fillEmptyPostgresStore(QString* error) {
        bool empty = false;
        QString why;
        if (!StoreCopy::isEmpty(options.storeUrl, &empty, &why)) {
            *error = QStringLiteral("cannot open the store %1: %2")
                         .arg(redactedStoreUrl(options.storeUrl), why);
            return false;
        }
        if (!empty)
            return true;
        const QString file = path(QStringLiteral("demo-for-store.sqlite"));
        QFile::remove(file);
        log(QStringLiteral("Creating the demo store in %1 ...")
                .arg(redactedStoreUrl(options.storeUrl)));
        int lastShown = -1;
        bool ok = options.createStore(file, &why, [&](int percent) {
            if (percent / 10 != lastShown / 10) {
                lastShown = percent;
                log(QStringLiteral("Creating the store: %1%").arg(percent));
            }
        });
        StoreCopy::Result copied;
        ok = ok && StoreCopy::run(file, options.storeUrl, &copied, &why, {},
                                  [this](const QString& line) { log(line); });
        QFile::remove(file);
        if (!ok) {
            *error = QStringLiteral("cannot create the store: %1").arg(why);
            return false;
        }
        log(QStringLiteral("Demo data copied into the store in %1 s")
                .arg(copied.seconds, 0, 'f', 1));
        return true;
    }

    bool prepareStore(QString* error) {
        if (!options.storeUrl.isEmpty()) {
            QString why;
            log(QStringLiteral("Opening the store %1 ...").arg(redactedStoreUrl(options.storeUrl)));
            store = openPostgresStore(options.storeUrl, &why);
            if (!store) {
                *error = why;
                return false;
            }
            // After the open: an unprepared database fails before any demo data is made.
            return !options.createStore || fillEmptyPostgresStore(error);
        }
        const QString file = path(QStringLiteral("store.sqlite"));
        if (!QFileInfo::exists(file)) {
            if (!options.createStore) {
                *error = QStringLiteral("%1 is missing").arg(file);
                return false;
            }
            log(QStringLiteral("Creating the store %1 ...").arg(file));
            int lastShown = -1;
            QString why;
            const bool ok = options.createStore(file, &why, [&](int percent) {
                if (percent / 10 != lastShown / 10) {
                    lastShown = percent;
                    log(QStringLiteral("Creating the store: %1%").arg(percent));
                }
            });
            if (!ok) {
                *error = QStringLiteral("cannot create the store: %1").arg(why);
                return false;
            }
        }
        QString why;
        store = openSqliteStore(file, &why);
        if (!store) {
            *error = QStringLiteral("cannot open %1: %2").arg(file, why);
            return false;
        }
        return true;
    }

    HttpLimits limits() const {
        HttpLimits l;
        l.maxHeaderBytes = size_t(settings.maxHeaderBytes);
        l.maxBodyBytes = uint64_t(settings.maxRequestBytes);
        l.requestTimeout = std::chrono::seconds(settings.requestTimeoutSeconds);
        l.idleTimeout = std::chrono::seconds(settings.idleTimeoutSeconds);
        l.handshakeTimeout = std::chrono::seconds(settings.handshakeTimeoutSeconds);
        l.writeTimeout = std::chrono::seconds(settings.writeTimeoutSeconds);
        l.maxConnections = settings.maxConnections;
        l.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
        for (const QString& a : settings.trustedProxies.split(QLatin1Char(','), Qt::SkipEmptyParts))
            l.trustedProxies.push_back(a.trimmed().toStdString());
        l.backlog = settings.listenBacklog;
        l.threads = settings.networkThreads;
        // Bodies wait in memory until their call has run: at most every queued call and every
        // worker's call at full size, and never less than a few requests' worth.
        l.maxBufferedBytes =
            uint64_t(settings.maxRequestBytes) * uint64_t(std::max(8, workerCount() * 4));
        // Strangers never hold more than half of it, whatever the settings say.
        l.maxStrangerBytesPerAddress = uint64_t(settings.anonymousBodyBytesPerAddress);
        l.maxStrangerBytes =
            std::min(uint64_t(settings.anonymousBodyBytes), l.maxBufferedBytes / 2);
        return l;
    }

    int workerCount() const {
        if (settings.workers > 0)
            return settings.workers;
        return std::max(2, int(std::thread::hardware_concurrency()));
    }

    // Runs on a network thread for each request head that announces a body.
    //
    // A body is taken only where a request uses one: a POST on a relay path, or the recovery
    // form. Whether the caller is logged in is told by the session header, which the client
    // sends beside the session inside the body: the token is checked against the live sessions
    // before the body is read, and a 256-bit random token cannot be guessed, so a stranger
    // cannot pass for a member. (Telling members by client address instead would not do: every
    // local client, and everyone behind one proxy, shares one address.) The header only decides
    // how much body memory the request may hold; the call itself is still checked by the
    // session in its body.
    BodyRight bodyRight(const HttpHead& h) const {
        if (h.method != "POST")
            return BodyRight::none;
        const std::string_view path = h.target.substr(0, h.target.find('?'));
        if (isRecoveryPath(std::string(path)))
            return BodyRight::stranger;
        if (!protocol::parseRelayPath(
                QString::fromUtf8(h.target.data(), qsizetype(h.target.size()))))
            return BodyRight::none;
        if (!h.session.empty() && h.session.size() <= 128 &&
            sessions->touch(QString::fromLatin1(h.session.data(), qsizetype(h.session.size()))))
            return BodyRight::member;
        return BodyRight::stranger;
    }

    // For a load balancer: 200 only when the store answers. Asking it is SQL work, so it takes a
    // turn on the worker pool like any call; asks that come while one runs, or within a second
    // of the last, get its answer.
    void health(const HttpServer::Reply& reply) {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(healthMutex);
            if (healthPending || (healthKnown && now - healthAt < std::chrono::seconds(1))) {
                reply(healthKnown && healthOk ? plainText(200, "ok\n")
                                              : plainText(503, "the store does not answer\n"));
                return;
            }
            healthPending = true;
        }
        const bool queued = calls->submit("@health", [this, reply] {
            const protocol::Response r = store->trusted(
                [](StoreConnection& c) { return c.query(QStringLiteral("SELECT 1"), {}, 1); },
                TrustedMode::Read);
            const bool ok = r.ok && r.rows.size() == 1;
            {
                std::lock_guard lock(healthMutex);
                healthOk = ok;
                healthKnown = true;
                healthPending = false;
                healthAt = std::chrono::steady_clock::now();
            }
            reply(ok ? plainText(200, "ok\n") : plainText(503, "the store does not answer\n"));
        });
        if (!queued) {
            std::lock_guard lock(healthMutex);
            healthPending = false;
            reply(plainText(503, "busy\n"));
        }
    }

    // Runs on a network thread: everything here is quick; SQL goes to the worker pool.
    void serve(HttpCall&& c, const HttpServer::Reply& reply) {
        const std::string path = c.target.substr(0, c.target.find('?'));
        if (c.method == "GET" && path == "/health") {
            health(reply);
            return;
        }
        if (c.method == "GET") {
            if (path == "/velcheck.html")
                reply(html(200, WebPages::checkPage()));
            else if (isRecoveryPath(path))
                reply(html(200, WebPages::recoveryForm()));
            else
                reply(html(404, WebPages::notFound()));
            return;
        }
        if (c.method != "POST") {
            reply(refusal(405, "http", "The request was refused (HTTP 405)."));
            return;
        }
        const auto started = std::chrono::steady_clock::now();
        AccessRecord record;
        record.clientAddress = QString::fromStdString(c.clientAddress);
        if (isRecoveryPath(path)) {
            recordRecoveryRequest(formValue(c.body, QStringLiteral("name")));
            reply(html(200, WebPages::recoveryRequested()));
            record.action = QStringLiteral("recovery");
            accessLog->write(record);
            return;
        }
        auto prepared = dispatcher->prepare(QString::fromStdString(c.target),
                                            QString::fromStdString(c.contentType),
                                            QByteArray::fromStdString(c.body));
        if (auto* done = std::get_if<RelayAnswer>(&prepared)) {
            record.action = QStringLiteral("refused");
            logCall(record, *done, started);
            reply(cbor(done->httpStatus, done->body));
            return;
        }
        auto call = std::make_shared<PreparedCall>(std::get<PreparedCall>(std::move(prepared)));
        call->clientAddress = QString::fromStdString(c.clientAddress);
        // Calls take turns by session; before login, by client address. A session field is
        // only a key once it names a live session: made-up ones would each get a turn of their
        // own and push everyone else back.
        const std::string key = sessions->isOpen(call->request.session)
                                    ? call->request.session.toStdString()
                                    : "@" + c.clientAddress;
        // Password hashing is slow on purpose: those calls wait for each other on their own
        // pool, never for (or in front of) the SQL workers.
        CallQueue& queue = hashesPasswords(*call) ? *passwordCalls : *calls;
        const bool queued = queue.submit(key, [this, call, reply, record, started]() mutable {
            describe(*call, &record); // reads the whole text: not on a network thread
            if (record.user.isEmpty() && !call->request.session.isEmpty())
                if (const auto s = sessions->touch(call->request.session))
                    record.user = s->userName;
            RelayAnswer a = dispatcher->run(*call);
            // The name field of a login may hold anything the user typed, a password even:
            // it is logged only once it proved to be the name of the account that logged in.
            if (a.sessionOpened && isLogin(call->request))
                record.user = loginName(call->request);
            logCall(record, a, started);
            reply(cbor(a.httpStatus, std::move(a.body)));
        });
        if (!queued) {
            record.action = QStringLiteral("busy");
            record.errorCode = QStringLiteral("busy");
            record.httpStatus = 503;
            accessLog->write(record);
            HttpAnswer busy = refusal(503, "busy", "The server is busy. Please try again.");
            // A full password queue means a flood of logins: its senders wait for their answer
            // (on a timer), which slows the flood without holding a worker.
            if (&queue == passwordCalls.get())
                busy.holdFor = std::chrono::seconds(1);
            reply(std::move(busy));
        }
    }

    static bool isLogin(const protocol::Request& q) {
        return q.kind == protocol::Request::Kind::Method &&
               q.method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0;
    }

    static QString loginName(const protocol::Request& q) {
        for (const protocol::Param& p : q.params)
            if (p.name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                return p.value.toString();
        return {};
    }

    // What the access log says about a call: never parameter values (the login name is added
    // after a successful login only).
    static void describe(const PreparedCall& call, AccessRecord* r) {
        const protocol::Request& q = call.request;
        switch (q.kind) {
        case protocol::Request::Kind::Query:
            r->action = QStringLiteral("query");
            r->tables = AccessLog::tablesIn(q.sql);
            break;
        case protocol::Request::Kind::Execute:
            r->action = QStringLiteral("exec");
            r->tables = AccessLog::tablesIn(q.sql);
            break;
        case protocol::Request::Kind::Method:
            r->action = QStringLiteral("method ") + q.method.left(80);
            break;
        }
    }

    void logCall(AccessRecord r, const RelayAnswer& a, std::chrono::steady_clock::time_point t0) {
        r.httpStatus = a.httpStatus;
        r.errorCode = a.errorCode;
        r.rows = a.rows;
        r.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - t0)
                             .count();
        accessLog->write(r);
    }

    // A recovery request is kept for the support desk: the time and the name as typed (one
    // line, bounded). The answer never depends on whether the account exists.
    void recordRecoveryRequest(QString name) {
        name = name.left(100);
        for (QChar& c : name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        name = name.trimmed();
        if (name.isEmpty())
            return;
        recoveryLog->append(
            (QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') + name)
                .toUtf8());
    }

    bool bind(bool secure, int wanted, int* bound, const char* what, QString* error) {
        const std::string host = options.bindAddress.toStdString();
        std::string why;
        const bool ok = secure ? http->listenSecure(host, wanted, tls.certificate.toStdString(),
                                                    tls.privateKey.toStdString(), bound, &why)
                               : http->listen(host, wanted, bound, &why);
        if (ok)
            return true;
        *error = QStringLiteral("cannot listen for %1 on %2 port %3: the port is in use or not "
                                "allowed (%4)")
                     .arg(QLatin1String(what), options.bindAddress)
                     .arg(wanted)
                     .arg(QString::fromStdString(why));
        return false;
    }

    bool writeDeploymentFile(QString* error) {
        const QString file = path(QStringLiteral("client-deployment.ini"));
        QFile::remove(file);
        QString host = options.bindAddress;
        if (host == QLatin1String("0.0.0.0") || host == QLatin1String("::"))
            host = QStringLiteral("127.0.0.1");
        {
            QFile f(file); // created owner-only: it carries the access-token text
            if (!f.open(QIODevice::WriteOnly)) {
                *error = QStringLiteral("cannot write %1").arg(file);
                return false;
            }
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        QSettings ini(file, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("Server"));
        ini.setValue(QStringLiteral("Host"), host);
        ini.setValue(QStringLiteral("SecurePort"), httpsPort);
        ini.setValue(QStringLiteral("PlainPort"), httpPort);
        ini.setValue(QStringLiteral("TrustedCertificate"), tls.certificate);
        ini.setValue(QStringLiteral("AccessTokenText"), settings.accessTokenText);
        ini.setValue(QStringLiteral("RecoveryUrl"), QStringLiteral("https://%1:%2%3")
                                                        .arg(host)
                                                        .arg(httpsPort)
                                                        .arg(QLatin1String(kRecoveryPathSuffix)));
        ini.endGroup();
        // Clients refuse any release not signed with the key whose public half is here.
        QFile pub(path(QStringLiteral("release-signing.pub")));
        if (pub.open(QIODevice::ReadOnly)) {
            ini.beginGroup(QStringLiteral("Upgrade"));
            ini.setValue(QStringLiteral("ReleasePublicKey"),
                         QString::fromLatin1(pub.read(256)).trimmed());
            ini.endGroup();
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            *error = QStringLiteral("cannot write %1").arg(file);
            return false;
        }
        return true;
    }
};

AppServer::AppServer(AppServerOptions options)
    : d(std::make_unique<Impl>()) {
    d->options = std::move(options);
}

AppServer::~AppServer() {
    stop();
}

bool AppServer::start(QString* error) {
    QString why;
    auto fail = [&](const QString& m) {
        if (error)
            *error = m;
        stop();
        return false;
    };
    if (d->running)
        return fail(QStringLiteral("the server is already running"));
    if (d->options.dataDir.isEmpty())
        return fail(QStringLiteral("no data directory given"));
    d->options.dataDir = QDir(d->options.dataDir).absolutePath();
    if (!QDir().mkpath(d->options.dataDir))
        return fail(QStringLiteral("cannot create %1").arg(d->options.dataDir));
    // It holds password hashes and the TLS key: owner-only, whatever was there before.
    if (!makeOwnerOnly(d->options.dataDir, &why))
        return fail(why);
    if (!loadServerSettings(d->path(QStringLiteral("server.ini")), &d->settings, &why))
        return fail(why);
    if (!QDir().mkpath(outboxDir()))
        return fail(QStringLiteral("cannot create %1").arg(outboxDir()));
    if (!d->prepareStore(&why))
        return fail(why);
    if (!ensureTlsCertificate(d->path(QStringLiteral("tls")), &d->tls, &why))
        return fail(why);

    // Sessions live in the store: a restarted server, or another one behind the same balancer,
    // serves them on.
    d->sessions = std::make_unique<SessionManager>(
        std::chrono::seconds(qint64(d->settings.sessionIdleMinutes) * 60), d->settings.maxSessions,
        *d->store, [store = d->store.get()](const Session& s) {
            QString why;
            return AccountScope::forAccount(*store, s.userId, s.userName, s.userType, s.filter,
                                            s.lockFilter, &why);
        });
    d->dispatcher =
        std::make_unique<RequestDispatcher>(*d->store, *d->sessions, d->settings, outboxDir());
    d->assetMethods = std::make_unique<AssetRegisterMethods>(*d->store, d->settings.maxRows);
    AssetRegisterMethods::registerWith(*d->dispatcher, *d->assetMethods);
    d->schemeMethods = std::make_unique<SchemeIssueMethods>(*d->store);
    SchemeIssueMethods::registerWith(*d->dispatcher, *d->schemeMethods);
    d->maintenanceMethods = std::make_unique<AssetMaintenanceMethods>(*d->store);
    AssetMaintenanceMethods::registerWith(*d->dispatcher, *d->maintenanceMethods);

    d->recoveryLog = std::make_unique<RotatingLog>(d->path(QStringLiteral("recovery-requests.log")),
                                                   d->settings.logMaxBytes, d->settings.logKeep);
    d->accessLog = std::make_unique<AccessLog>(d->path(QStringLiteral("access.log")),
                                               d->settings.logMaxBytes, d->settings.logKeep);
    d->calls = std::make_unique<CallQueue>(d->workerCount(), size_t(d->settings.maxQueuedCalls));
    // Hashing is meant to be slow; on a busy machine it waits for the processor behind the
    // calls of users who are already in, so a flood of logins costs them little.
    d->passwordCalls = std::make_unique<CallQueue>(d->settings.passwordWorkers,
                                                   size_t(d->settings.maxQueuedPasswordCalls), 10);
    d->http = std::make_unique<HttpServer>(
        d->limits(),
        [this](HttpCall&& c, HttpServer::Reply reply) { d->serve(std::move(c), reply); }, refusal,
        [this](const HttpHead& h) { return d->bodyRight(h); });
    if (!d->bind(false, d->options.httpPort, &d->httpPort, "HTTP", &why) ||
        !d->bind(true, d->options.httpsPort, &d->httpsPort, "HTTPS", &why))
        return fail(why);
    if (!d->writeDeploymentFile(&why)) {
        // On a disk that has turned read-only the server still serves reads; the file there is
        // the one of its last start.
        if (!onReadOnlyDisk(d->options.dataDir))
            return fail(why);
        d->log(QStringLiteral("%1 (the disk is read-only)").arg(why));
    }

    d->http->start();
    d->running = true;
    return true;
}

void AppServer::stop() {
    // Network first (no new calls), then the workers (running calls end; their answers are
    // dropped), then the connections themselves.
    if (d->http)
        d->http->stop();
    if (d->calls)
        d->calls->stop();
    if (d->passwordCalls)
        d->passwordCalls->stop();
    d->http.reset();
    d->calls.reset();
    d->passwordCalls.reset();
    d->running = false;
}

int AppServer::httpPort() const {
    return d->httpPort;
}

int AppServer::httpsPort() const {
    return d->httpsPort;
}

QString AppServer::readyLine() const {
    return QStringLiteral("qd-appserver listening http=%1 https=%2")
        .arg(d->httpPort)
        .arg(d->httpsPort);
}

QString AppServer::certificatePath() const {
    return d->path(QStringLiteral("tls/cert.pem"));
}

QString AppServer::outboxDir() const {
    return d->path(QStringLiteral("outbox"));
}

QString AppServer::deploymentFilePath() const {
    return d->path(QStringLiteral("client-deployment.ini"));
}

const ServerSettings& AppServer::settings() const {
    return d->settings;
}

RequestDispatcher& AppServer::dispatcher() {
    return *d->dispatcher;
}

SessionManager& AppServer::sessions() {
    return *d->sessions;
}

} // namespace qd::server
