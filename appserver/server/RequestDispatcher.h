#pragma once
// Routes one call by the relay path to the report store, the asset system or the update server
// and answers it. Knows nothing of HTTP, so the fuzzer and tests can drive it directly.

#include "appserver/server/ServerSettings.h"
#include "appserver/server/SessionManager.h"
#include "protocol/RelayPath.h"
#include "protocol/Wire.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <variant>

namespace qd::server {

class Store;

/// Which server behind the relay a path addresses.
enum class Backend { ReportStore, AssetSystem, UpdateServer };

/// The answer to a relay request as it goes on the wire.
struct RelayAnswer {
    int httpStatus = 200;
    QByteArray body;            ///< always a CBOR response (protocol::encodeResponse)
    QString errorCode;          ///< empty when the answer is ok (for the access log)
    qint64 rows = -1;           ///< rows returned or changed, -1 when not applicable
    bool sessionOpened = false; ///< the call was a login that opened a session
};

/// A call that passed routing and decoding and waits to run.
struct PreparedCall {
    Backend backend = Backend::ReportStore;
    protocol::Request request;
    std::chrono::steady_clock::time_point deadline;
    int seconds = 0;       ///< the time-out the deadline stands for
    QString clientAddress; ///< the caller's IP address (login attempts are counted by it)
};

class RequestDispatcher {
public:
    using Clock = std::chrono::steady_clock;
    /// An asset-system method: inputs from the request, the caller's session.
    using Method = std::function<protocol::Response(const protocol::Request&, const Session&)>;

    /// All references must outlive the dispatcher. outboxDir: see ReportStoreMethods.
    RequestDispatcher(Store& store, SessionManager& sessions, const ServerSettings& settings,
                      const QString& outboxDir);
    ~RequestDispatcher();

    /// The backend a relay target addresses, or nullopt (wrong relay, address or port).
    /// The relay "scripts/AstaHttp.dll" serves ports 9000 and 9250, "scripts/AstaHttpText.Dll"
    /// port 9200; relay names compare without case; the address must be 127.0.0.1 or localhost.
    static std::optional<Backend> backendFor(const protocol::RelayTarget& target);

    /// Full path of one POST: route, content type, size, decode, dispatch, encode.
    /// pathAndQuery is the raw request target ("/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60").
    RelayAnswer handle(const QString& pathAndQuery, const QString& contentType,
                       const QByteArray& body);

    /// The cheap first half of handle(): route, content type, size and decoding. Either the
    /// answer (the call ends here) or the call to run(), whose deadline starts now.
    std::variant<RelayAnswer, PreparedCall>
    prepare(const QString& pathAndQuery, const QString& contentType, const QByteArray& body);

    /// The second half: runs the call (unless its deadline has passed while it waited) and
    /// encodes the answer, refusing one larger than MaxAnswerBytes.
    RelayAnswer run(const PreparedCall& call);

    /// Answers one decoded request. deadline: when the call must give up (SQL is interrupted).
    /// Never throws; every failure is an error answer.
    protocol::Response dispatch(Backend backend, const protocol::Request& request,
                                Clock::time_point deadline, const QString& clientAddress = {});

    /// Registers an asset-system method (name compared without case). Methods whose names begin
    /// "AstaDataModule.TXB_" are guarded by the access-token check before they run.
    void addAssetMethod(const QString& name, Method method);

    /// The token asset-system update methods must carry (MD5 hex of the token text).
    const QString& accessToken() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

/// True for the calls that hash passwords ("Login" and "ChangePassword" on the report store):
/// they run on a pool of their own, never on the SQL workers.
bool hashesPasswords(const PreparedCall& call);

/// True for the plant-code procedure call the client makes before login
/// ("EXEC TXB_Prod.dbo.LinkUpdate4", any case, optional brackets and semicolon).
bool isPlantCodeExec(const QString& sql);

} // namespace qd::server
