#pragma once
// The HTTP(S) front of the application server: event-driven, a small fixed set of network
// threads serves every connection, so an idle or slow client holds no thread. Each connection
// is held to strict limits (head size, body size known before the body is read, one deadline
// for head and body, idle keep-alive time, connections per client address and in total); what
// the transport refuses is answered at once and the connection closed.
//
// Request bodies are held in memory until their call has run, so the memory for them is a
// budget: a request announcing a body reserves its size before any of it is read. Only
// requests the handler's body policy allows may reserve at all; requests of strangers (no live
// session) share a small part of the budget, a little per client address, so silent strangers
// can never make the server busy for logged-in callers. When all connections are taken, the
// connection idle longest gives way to a new one.
//
// The handler runs on a network thread and must not block: it hands slow work elsewhere and
// answers through the reply function, from any thread.

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qd::server {

struct HttpLimits {
    size_t maxHeaderBytes = 16 * 1024;        ///< request line and headers
    uint64_t maxBodyBytes = 32 << 20;         ///< per request; larger: 413 before reading
    uint64_t maxBufferedBytes = 256ull << 20; ///< all request bodies held at once; beyond: 503
    /// Bodies of strangers' requests (BodyRight::stranger): per client address at once (a
    /// larger single body: 413) and all strangers together at once (beyond either: 503).
    uint64_t maxStrangerBytesPerAddress = 32 << 20;
    uint64_t maxStrangerBytes = 64 << 20;
    std::chrono::milliseconds requestTimeout{30000}; ///< head and body, from the first byte
    std::chrono::milliseconds idleTimeout{15000};    ///< waiting for the next request
    std::chrono::milliseconds handshakeTimeout{10000};
    std::chrono::milliseconds writeTimeout{60000}; ///< writing one answer
    int maxConnections = 4000; ///< when reached, the connection idle longest is closed
    int maxConnectionsPerAddress = 1000;
    /// Peers that forward for others (a load balancer): the per-address connection cap does not
    /// apply to them, and a request they send is counted as coming from the last address of its
    /// X-Forwarded-For header (the one the balancer added). Nobody else's header is believed.
    std::vector<std::string> trustedProxies;
    int backlog = 512;
    int threads = 2;
};

/// One request as the handler sees it.
struct HttpCall {
    std::string method; ///< "GET", "POST", ...
    std::string target; ///< path and query as sent
    std::string contentType;
    std::string body;
    std::string clientAddress; ///< the peer, or the address a trusted proxy forwarded for
    bool secure = false;
};

struct HttpAnswer {
    int status = 200;
    std::string contentType;
    std::string body;
    bool noStore = false; ///< adds "Cache-Control: no-store"
    /// When not empty, the body in place of `body`: sent from where it is (no copy) and given
    /// to the AnswerBufferPool once written.
    QByteArray payload;
    /// When set, the answer is sent only after this long (the connection waits on a timer, no
    /// thread does): for refusals of work a stranger may ask for again at once, so that a flood
    /// of them is slowed by its own waiting instead of costing the server its answering time.
    std::chrono::milliseconds holdFor{0};
};

/// What a request may send as its body, decided from its head before the body is read.
enum class BodyRight {
    none,     ///< no body expected: one announced is not read; the connection closes after
    stranger, ///< within the strangers' share of the body budget
    member,   ///< a caller with a live session: the whole budget
};

/// The parts of a request head the body policy looks at.
struct HttpHead {
    std::string_view method;
    std::string_view target;
    std::string_view session; ///< the session header's value, empty when absent
};

class HttpServer {
public:
    /// Call exactly once per request, from any thread.
    using Reply = std::function<void(HttpAnswer)>;
    using Handler = std::function<void(HttpCall&&, Reply)>;
    /// Makes the answer the transport gives itself: status, error code, message for a person.
    using Refusal =
        std::function<HttpAnswer(int status, const std::string& code, const std::string& message)>;

    /// Runs on a network thread for every request head that announces a body; must be quick.
    using BodyPolicy = std::function<BodyRight(const HttpHead&)>;

    HttpServer(HttpLimits limits, Handler handler, Refusal refusal, BodyPolicy bodyPolicy);
    /// Stops like stop().
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds a listener (port 0 = any free port; a port in use is an error, never shared).
    /// Secure listeners speak TLS 1.2+ with forward-secret AEAD suites only, 1.3 preferred.
    bool listen(const std::string& address, int port, int* bound, std::string* error);
    bool listenSecure(const std::string& address, int port, const std::string& certificateFile,
                      const std::string& keyFile, int* bound, std::string* error);

    /// Starts the network threads.
    void start();
    /// Closes the listeners, ends every connection and joins the threads. Idempotent. Replies
    /// that arrive later are dropped.
    void stop();

    /// Open connections (for tests).
    int connections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qd::server
