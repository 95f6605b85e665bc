/*
 * Starts, stops and restarts the application server as a child process, and holds the one instance
 * a test suite shares. start() settles the data folder, writes server.ini, launches the executable
 * and takes both ports from its ready line. The options and ports it stores are what restart()
 * builds on. SuiteServer wraps this in a file-wide pointer, set only once a start has succeeded,
 * and keeps the error text of a failed one.
 */
#include "tests/support/AppServerProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace qd::test {

AppServerProcess::~AppServerProcess() {
    stop();
}

QString AppServerProcess::executable() {
    return QString::fromUtf8(QD_APPSERVER_EXE);
}

bool AppServerProcess::available() {
    return QFileInfo(executable()).isExecutable();
}

bool AppServerProcess::start(int demoItems, QString* error, const IniValues& serverIni) {
    Options options;
    options.demoItems = demoItems;
    options.serverIni = serverIni;
    return start(options, error);
}

bool AppServerProcess::start(const Options& options, QString* error) {
    // The old process is stopped before its temporary folder is deleted, so it never runs on a
    // folder that is gone.
    stop();
    m_dir.reset();
    m_dataDir = options.dataDir;
    if (m_dataDir.isEmpty()) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        m_dataDir = m_dir->path();
    }
    // The QSettings object writes its values out when this block ends, so server.ini is complete
    // before the process is launched. A key such as "Mail/SmtpUrl" lands in section [Mail].
    if (!options.serverIni.isEmpty()) {
        QSettings ini(QDir(m_dataDir).filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
        for (const auto& [key, value] : options.serverIni)
            ini.setValue(key, value);
    }
    // The resolved folder is stored, not the possibly empty one requested, so that restart() finds
    // the same data.
    m_options = options;
    m_options.dataDir = m_dataDir;
    QStringList arguments{QStringLiteral("--data-dir"),   m_dataDir,
                          QStringLiteral("--bind"),       QStringLiteral("127.0.0.1"),
                          QStringLiteral("--http-port"),  QString::number(options.httpPort),
                          QStringLiteral("--https-port"), QString::number(options.httpsPort),
                          QStringLiteral("--demo-items"), QString::number(options.demoItems)};
    // Zero means that the option is left out altogether, and the server applies its own default.
    if (options.seed != 0)
        arguments << QStringLiteral("--seed") << QString::number(options.seed);
    if (!options.storeUrl.isEmpty())
        arguments << QStringLiteral("--store") << options.storeUrl;
    static const QRegularExpression ready(
        QStringLiteral("^qd-appserver listening http=(\\d+) https=(\\d+)$"));
    // Making a large demo store on a loaded machine takes a while: the limit is generous.
    const QRegularExpressionMatch m = m_process.start(executable(), arguments, ready, 120000,
                                                      QStringLiteral("the server"), error);
    if (!m.hasMatch())
        return false;
    m_http = m.captured(1).toInt();
    m_https = m.captured(2).toInt();
    return true;
}

bool AppServerProcess::stop() {
    return m_process.stop();
}

void AppServerProcess::kill() {
    m_process.kill();
}

bool AppServerProcess::restart(QString* error) {
    stop();
    // start() would let go of a temporary folder of ours: keep it across the restart.
    std::unique_ptr<QTemporaryDir> keep = std::move(m_dir);
    // A copy is needed because start() assigns m_options while still reading its argument. The
    // ports actually in use replace any 0, so clients can reconnect to the same addresses.
    Options again = m_options;
    again.httpPort = m_http;
    again.httpsPort = m_https;
    const bool ok = start(again, error);
    // The folder is handed back even when the start failed, so the data lives as long as this
    // object or until the next start().
    m_dir = std::move(keep);
    return ok;
}

QString AppServerProcess::deploymentFile() const {
    return m_dataDir + QStringLiteral("/client-deployment.ini");
}

QString AppServerProcess::certificatePath() const {
    return m_dataDir + QStringLiteral("/tls/cert.pem");
}

namespace {
std::unique_ptr<AppServerProcess> g_suiteServer;
QString g_suiteError;
} // namespace

AppServerProcess* SuiteServer::start(const AppServerProcess::Options& options) {
    // Destroying the previous server stops it before a new one is launched.
    g_suiteServer.reset();
    g_suiteError.clear();
    if (!AppServerProcess::available())
        return nullptr;
    auto server = std::make_unique<AppServerProcess>();
    // On failure the local server is destroyed here and get() stays null, while the error text
    // remains for QD_REQUIRE_SUITE_SERVER().
    if (!server->start(options, &g_suiteError))
        return nullptr;
    g_suiteServer = std::move(server);
    return g_suiteServer.get();
}

AppServerProcess* SuiteServer::start(int demoItems, const AppServerProcess::IniValues& serverIni) {
    AppServerProcess::Options options;
    options.demoItems = demoItems;
    options.serverIni = serverIni;
    return start(options);
}

void SuiteServer::stop() {
    g_suiteServer.reset();
}

AppServerProcess* SuiteServer::get() {
    return g_suiteServer.get();
}

QString SuiteServer::error() {
    return g_suiteError;
}

} // namespace qd::test
