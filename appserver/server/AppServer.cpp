#include "appserver/server/AppServer.h"

#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/SessionManager.h"
#include "appserver/server/TlsCertificate.h"
#include "appserver/server/WebPages.h"
#include "appserver/store/Store.h"
#include "protocol/Wire.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <sys/socket.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace qd::server {

namespace {

constexpr const char* kRecoveryPathSuffix = "/webqdoc.dll/wx4";

// Unlike the library's default (SO_REUSEPORT), a port held by another process makes bind fail,
// so a stale server can never silently share our connections.
void exclusiveSocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool isRecoveryPath(const std::string& path) {
    return QString::fromStdString(path).endsWith(QLatin1String(kRecoveryPathSuffix),
                                                 Qt::CaseInsensitive);
}

std::string cborError(const QString& code, const QString& message) {
    return protocol::encodeResponse(protocol::Response::failure(code, message)).toStdString();
}

void setHtml(httplib::Response& res, const QByteArray& html) {
    res.set_content(html.toStdString(), "text/html; charset=utf-8");
    res.set_header("Cache-Control", "no-store");
}

} // namespace

struct AppServer::Impl {
    AppServerOptions options;
    ServerSettings settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<RequestDispatcher> dispatcher;
    std::unique_ptr<httplib::Server> http;
    std::unique_ptr<httplib::SSLServer> https;
    std::thread httpThread, httpsThread;
    int httpPort = 0, httpsPort = 0;
    TlsFiles tls;
    std::mutex recoveryMutex;
    bool running = false;

    QString path(const QString& name) const { return QDir(options.dataDir).filePath(name); }

    void log(const QString& line) const {
        if (options.log)
            options.log(line);
    }

    bool prepareStore(QString* error) {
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

    void configure(httplib::Server& s) {
        // A kept-alive connection holds its worker while idle, so workers must outnumber the
        // clients that keep connections open; idle connections are let go after 2 s.
        const int workers = std::max(64, int(std::thread::hardware_concurrency()) * 16);
        s.new_task_queue = [workers] { return new httplib::ThreadPool(size_t(workers)); };
        s.set_socket_options(exclusiveSocketOptions);
        s.set_tcp_nodelay(true);
        s.set_keep_alive_max_count(1000);
        s.set_keep_alive_timeout(2);
        s.set_read_timeout(30);
        s.set_write_timeout(60);
        s.set_payload_max_length(size_t(settings.maxRequestBytes));

        s.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/velcheck.html") {
                setHtml(res, WebPages::checkPage());
            } else if (isRecoveryPath(req.path)) {
                setHtml(res, WebPages::recoveryForm());
            } else {
                res.status = 404;
                setHtml(res, WebPages::notFound());
            }
        });
        s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            if (isRecoveryPath(req.path)) {
                recordRecoveryRequest(req);
                setHtml(res, WebPages::recoveryRequested());
                return;
            }
            const RelayAnswer a =
                dispatcher->handle(QString::fromStdString(req.target),
                                   QString::fromStdString(req.get_header_value("Content-Type")),
                                   QByteArray::fromStdString(req.body));
            res.status = a.httpStatus;
            res.set_content(a.body.toStdString(), protocol::kContentType);
        });
        // Answers the library produced itself (oversized body, bad request line, ...) still
        // carry a readable CBOR error.
        s.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request&,
                                                                        httplib::Response& res) {
            if (!res.body.empty())
                return httplib::Server::HandlerResponse::Unhandled;
            if (res.status == 413)
                res.set_content(cborError(QStringLiteral("too_large"),
                                          QStringLiteral("The request is larger than the server "
                                                         "accepts (%1 bytes).")
                                              .arg(settings.maxRequestBytes)),
                                protocol::kContentType);
            else
                res.set_content(
                    cborError(QStringLiteral("http"),
                              QStringLiteral("The request was refused (HTTP %1).").arg(res.status)),
                    protocol::kContentType);
            return httplib::Server::HandlerResponse::Handled;
        }));
        s.set_exception_handler(
            [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
                res.status = 500;
                res.set_content(cborError(QStringLiteral("internal"),
                                          QStringLiteral("The server could not complete the "
                                                         "request.")),
                                protocol::kContentType);
            });
    }

    // A recovery request is kept for the support desk: the time and the name as typed (one
    // line, bounded). The answer never depends on whether the account exists.
    void recordRecoveryRequest(const httplib::Request& req) {
        QString name = QString::fromStdString(req.get_param_value("name")).left(100);
        for (QChar& c : name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                c = QLatin1Char(' ');
        name = name.trimmed();
        if (name.isEmpty())
            return;
        std::lock_guard lock(recoveryMutex);
        QFile f(path(QStringLiteral("recovery-requests.log")));
        if (f.open(QIODevice::Append | QIODevice::Text)) {
            f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write((QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') + name +
                     QLatin1Char('\n'))
                        .toUtf8());
        }
    }

    bool bind(httplib::Server& s, int wanted, int* bound, const char* what, QString* error) {
        const std::string host = options.bindAddress.toStdString();
        if (wanted == 0) {
            *bound = s.bind_to_any_port(host);
            if (*bound > 0)
                return true;
        } else if (s.bind_to_port(host, wanted)) {
            *bound = wanted;
            return true;
        }
        *error = QStringLiteral("cannot listen for %1 on %2 port %3: the port is in use or not "
                                "allowed")
                     .arg(QLatin1String(what), options.bindAddress)
                     .arg(wanted);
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
    const bool newDir = !QFileInfo::exists(d->options.dataDir);
    if (!QDir().mkpath(d->options.dataDir))
        return fail(QStringLiteral("cannot create %1").arg(d->options.dataDir));
    if (newDir) // it will hold password hashes and the TLS key
        QFile::setPermissions(d->options.dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner);
    if (!loadServerSettings(d->path(QStringLiteral("server.ini")), &d->settings, &why))
        return fail(why);
    if (!QDir().mkpath(outboxDir()))
        return fail(QStringLiteral("cannot create %1").arg(outboxDir()));
    if (!d->prepareStore(&why))
        return fail(why);
    if (!ensureTlsCertificate(d->path(QStringLiteral("tls")), &d->tls, &why))
        return fail(why);

    d->sessions = std::make_unique<SessionManager>(
        std::chrono::seconds(qint64(d->settings.sessionIdleMinutes) * 60), d->settings.maxSessions);
    d->dispatcher =
        std::make_unique<RequestDispatcher>(*d->store, *d->sessions, d->settings, outboxDir());

    d->http = std::make_unique<httplib::Server>();
    d->https = std::make_unique<httplib::SSLServer>(d->tls.certificate.toLocal8Bit().constData(),
                                                    d->tls.privateKey.toLocal8Bit().constData());
    if (!d->https->is_valid())
        return fail(QStringLiteral("cannot load the TLS certificate %1").arg(d->tls.certificate));
    SSL_CTX_set_min_proto_version(d->https->ssl_context(), TLS1_2_VERSION);
    d->configure(*d->http);
    d->configure(*d->https);
    if (!d->bind(*d->http, d->options.httpPort, &d->httpPort, "HTTP", &why) ||
        !d->bind(*d->https, d->options.httpsPort, &d->httpsPort, "HTTPS", &why))
        return fail(why);
    if (!d->writeDeploymentFile(&why))
        return fail(why);

    d->httpThread = std::thread([this] { d->http->listen_after_bind(); });
    d->httpsThread = std::thread([this] { d->https->listen_after_bind(); });
    d->running = true;
    // Wait until both loops run: a stop() before that would not reach them.
    for (int i = 0; i < 5000 && !(d->http->is_running() && d->https->is_running()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void AppServer::stop() {
    if (d->http)
        d->http->stop();
    if (d->https)
        d->https->stop();
    if (d->httpThread.joinable())
        d->httpThread.join();
    if (d->httpsThread.joinable())
        d->httpsThread.join();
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
