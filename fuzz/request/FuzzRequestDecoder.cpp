// libFuzzer target: arbitrary bytes as a request body. The decoder must never crash or read out
// of bounds; a request that decodes is dispatched like a real call (SQL, methods, sessions)
// against an empty store, so the routing and the methods' input handling are exercised too.

#include "appserver/server/RequestDispatcher.h"
#include "appserver/server/ServerSettings.h"
#include "appserver/server/SessionManager.h"
#include "appserver/store/Store.h"
#include "protocol/Wire.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace qd::server;

namespace {

struct World {
    QTemporaryDir dir;
    ServerSettings settings;
    std::unique_ptr<Store> store;
    std::unique_ptr<SessionManager> sessions;
    std::unique_ptr<RequestDispatcher> dispatcher;
    QString session;

    World() {
        QString why;
        store = openSqliteStore(dir.filePath("store.sqlite"), &why);
        if (!store) {
            std::fprintf(stderr, "cannot open the fuzz store: %s\n", qPrintable(why));
            std::abort();
        }
        settings.accessTokenText = QStringLiteral("fuzz");
        // The outbox path is a plain file, so mail can never pile up on disk.
        const QString outbox = dir.filePath("outbox");
        QFile blocker(outbox);
        blocker.open(QIODevice::WriteOnly);
        sessions = std::make_unique<SessionManager>(std::chrono::hours(1), 100);
        session = sessions->open({1, QStringLiteral("fuzzer"), {}, 0, {}, {}});
        dispatcher = std::make_unique<RequestDispatcher>(*store, *sessions, settings, outbox);
    }
};

} // namespace

// QD_FUZZ_SEEDS=DIR: writes requests of every kind the client sends into DIR and ends, to start
// an empty corpus from.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using qd::protocol::Param;
    using qd::protocol::Request;
    const QByteArray dir = qgetenv("QD_FUZZ_SEEDS");
    if (dir.isEmpty())
        return 0;
    QList<Request> seeds;
    Request query;
    query.kind = Request::Kind::Query;
    query.session = QString(64, QLatin1Char('a'));
    query.sql = QStringLiteral("SELECT TOP 5 g.ReportId, g.ItemId FROM Global g WHERE g.PolNo = "
                               ":pol ORDER BY g.ExamDate DESC");
    query.params = {Param::text(QStringLiteral("pol"), QStringLiteral("P1005"))};
    query.maxRows = 5000;
    seeds << query;
    Request exec = query;
    exec.kind = Request::Kind::Execute;
    exec.sql = QStringLiteral("INSERT INTO AltComments (VELRepId, Comment, QNSAudit) VALUES "
                              "(:rep, :text, '(fuzzer)')");
    exec.params = {
        Param::integer(QStringLiteral("rep"), 1),
        Param::text(QStringLiteral("text"), QStringLiteral("x")),
        Param::dateTime(QStringLiteral("when"), QDateTime(QDate(2026, 1, 2), QTime(3, 4))),
        Param::boolean(QStringLiteral("flag"), true),
        Param::binary(QStringLiteral("blob"), QByteArray("%PDF"))};
    seeds << exec;
    Request method = query;
    method.kind = Request::Kind::Method;
    method.method = QStringLiteral("AstaDataModule.FetchReportPDFV4");
    method.params = {Param::integer(QStringLiteral("ReportId"), 1),
                     Param::integer(QStringLiteral("VELRepId"), 0),
                     Param::integer(QStringLiteral("UserId"), 1)};
    seeds << method;
    Request asset = method;
    asset.method = QStringLiteral("AstaDataModule.TXB_MoveAssetLocation");
    seeds << asset;
    for (int i = 0; i < seeds.size(); ++i) {
        QFile f(QString::fromLocal8Bit(dir) + QStringLiteral("/seed-%1").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write(qd::protocol::encodeRequest(seeds[i]));
    }
    std::exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QString why;
    auto request = qd::protocol::decodeRequest(body, &why);
    if (!request) {
        if (why.isEmpty())
            std::abort(); // every refusal must say why
        return 0;
    }
    // Hashing a password takes far longer than everything else: leave Login out.
    if (request->method.compare(QLatin1String("Login"), Qt::CaseInsensitive) == 0)
        return 0;
    if (!request->session.isEmpty())
        request->session = world.session;
    static const Backend backends[] = {Backend::ReportStore, Backend::AssetSystem,
                                       Backend::UpdateServer};
    const auto deadline = RequestDispatcher::Clock::now() + std::chrono::seconds(1);
    const auto answer = world.dispatcher->dispatch(backends[size % 3], *request, deadline);
    // The answer must always encode and decode again.
    if (!qd::protocol::decodeResponse(qd::protocol::encodeResponse(answer)))
        std::abort();
    return 0;
}
