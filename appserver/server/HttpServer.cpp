#include "appserver/server/HttpServer.h"

#include "protocol/AnswerBufferPool.h"
#include "protocol/Wire.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace qd::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// After a refusal the client may still be sending its body; reading (and dropping) a little of
// it before closing lets the client see the answer instead of a reset.
constexpr uint64_t kLingerBytes = 8 << 20;
constexpr std::chrono::seconds kLingerTime{2};

// Forward-secret AEAD suites for TLS 1.2; TLS 1.3 suites are all of that kind already.
constexpr const char* kTls12Ciphers = "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                                      "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                                      "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

bool isIdentity(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return beast::iequals(v, "identity") || v.empty();
}

} // namespace

// A connection's place in the counts. While it waits for a request (connected and silent, or
// kept alive between requests) it also stands in the queue of idle connections; when every place
// is taken, the one at the front (idle longest) is closed to let a new client in, so idle
// connections, however many, never lock anyone out.
struct ConnectionSlot {
    std::string address;
    bool counted = false; ///< in the counts; false again once closed to make room
    bool idle = false;
    std::list<ConnectionSlot*>::iterator at;
    std::function<void()> close; ///< closes the connection on its own strand
};

// State every connection shares with the server; connections keep it alive.
struct HttpShared {
    HttpLimits limits;
    HttpServer::Handler handler;
    HttpServer::Refusal refusal;
    HttpServer::BodyPolicy bodyPolicy;
    mutable std::mutex countMutex;
    std::unordered_map<std::string, int> perAddress;
    int total = 0;
    std::list<ConnectionSlot*> idle; // longest idle first

    std::mutex budgetMutex;
    uint64_t buffered = 0;
    uint64_t strangers = 0;
    std::unordered_map<std::string, uint64_t> strangersPerAddress;

    bool trusted(const std::string& address) const {
        return std::find(limits.trustedProxies.begin(), limits.trustedProxies.end(), address) !=
               limits.trustedProxies.end();
    }

    bool admit(ConnectionSlot& slot) {
        std::function<void()> makeRoom;
        {
            std::lock_guard lock(countMutex);
            const auto it = perAddress.find(slot.address);
            if (it != perAddress.end() && it->second >= limits.maxConnectionsPerAddress &&
                !trusted(slot.address))
                return false;
            if (total >= limits.maxConnections) {
                if (idle.empty())
                    return false; // every connection is busy with a request
                ConnectionSlot* oldest = idle.front();
                idle.pop_front();
                oldest->idle = false;
                uncount(*oldest);
                makeRoom = oldest->close;
            }
            ++perAddress[slot.address];
            ++total;
            slot.counted = true;
        }
        if (makeRoom)
            makeRoom();
        return true;
    }
    void release(ConnectionSlot& slot) {
        std::lock_guard lock(countMutex);
        if (slot.idle)
            idle.erase(slot.at);
        slot.idle = false;
        uncount(slot);
    }
    void enterIdle(ConnectionSlot& slot) {
        std::lock_guard lock(countMutex);
        if (slot.idle || !slot.counted)
            return;
        slot.at = idle.insert(idle.end(), &slot);
        slot.idle = true;
    }
    /// False when the connection was closed to make room meanwhile.
    bool leaveIdle(ConnectionSlot& slot) {
        std::lock_guard lock(countMutex);
        if (slot.idle)
            idle.erase(slot.at);
        slot.idle = false;
        return slot.counted;
    }

    enum class Reservation { granted, busy };
    Reservation reserve(uint64_t bytes, bool stranger, const std::string& address) {
        std::lock_guard lock(budgetMutex);
        if (buffered + bytes > limits.maxBufferedBytes)
            return Reservation::busy;
        if (stranger) {
            uint64_t& mine = strangersPerAddress[address];
            if (strangers + bytes > limits.maxStrangerBytes ||
                mine + bytes > limits.maxStrangerBytesPerAddress) {
                if (mine == 0)
                    strangersPerAddress.erase(address);
                return Reservation::busy;
            }
            mine += bytes;
            strangers += bytes;
        }
        buffered += bytes;
        return Reservation::granted;
    }
    void unreserve(uint64_t bytes, bool stranger, const std::string& address) {
        std::lock_guard lock(budgetMutex);
        buffered -= bytes;
        if (stranger) {
            strangers -= bytes;
            const auto it = strangersPerAddress.find(address);
            if (it != strangersPerAddress.end() && (it->second -= bytes) == 0)
                strangersPerAddress.erase(it);
        }
    }

private:
    void uncount(ConnectionSlot& slot) {
        if (!slot.counted)
            return;
        slot.counted = false;
        auto it = perAddress.find(slot.address);
        if (it != perAddress.end() && --it->second <= 0)
            perAddress.erase(it);
        --total;
    }
};

namespace {

template <class Stream> class Connection : public std::enable_shared_from_this<Connection<Stream>> {
public:
    static constexpr bool kSecure = !std::is_same_v<Stream, beast::tcp_stream>;

    Connection(std::shared_ptr<HttpShared> shared, Stream stream, std::string address)
        : m_shared(std::move(shared))
        , m_stream(std::move(stream))
        , m_buffer(m_shared->limits.maxHeaderBytes + 16 * 1024) {
        m_slot.address = std::move(address);
    }

    ~Connection() {
        releaseBudget();
        m_shared->release(m_slot);
    }

    /// Takes a place among the connections, closing the one idle longest when all are taken;
    /// false when this one may not stay (its address holds its maximum, or no place is idle).
    bool admit() {
        m_slot.close = [weak = this->weak_from_this()] {
            if (auto self = weak.lock())
                asio::post(self->m_stream.get_executor(), [self] { self->lowest().close(); });
        };
        return m_shared->admit(m_slot);
    }

    void run() {
        m_shared->enterIdle(m_slot); // until the first byte of a request
        if constexpr (kSecure) {
            lowest().expires_after(m_shared->limits.handshakeTimeout);
            m_stream.async_handshake(ssl::stream_base::server,
                                     [self = this->shared_from_this()](error_code ec) {
                                         if (!ec)
                                             self->waitForRequest();
                                     });
        } else {
            waitForRequest();
        }
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(m_stream); }

    void releaseBudget() {
        if (m_reserved) {
            m_shared->unreserve(m_reserved, m_reservedByStranger, m_client);
            m_reserved = 0;
        }
    }

    // A kept-alive connection waits for the first byte of its next request with the idle time;
    // from then on the whole head and body must arrive within the request time.
    void waitForRequest() {
        m_parser.emplace();
        m_parser->header_limit(std::uint32_t(m_shared->limits.maxHeaderBytes));
        m_parser->body_limit(m_shared->limits.maxBodyBytes);
        if (m_buffer.size() > 0) {
            readHead();
            return;
        }
        lowest().expires_after(m_shared->limits.idleTimeout);
        m_shared->enterIdle(m_slot);
        m_stream.async_read_some(
            m_buffer.prepare(4096), [self = this->shared_from_this()](error_code ec, size_t n) {
                if (!self->m_shared->leaveIdle(self->m_slot))
                    return; // closed to make room for a new connection
                if (ec)
                    return; // closed, idle too long or reset: nothing to answer
                self->m_buffer.commit(n);
                self->readHead();
            });
    }

    void readHead() {
        lowest().expires_after(m_shared->limits.requestTimeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](error_code ec, size_t) { self->onHead(ec); });
    }

    // Refusals of a broken or oversized request; nullopt when the connection just went away
    // (timeout, reset, end of stream), which needs no answer.
    std::optional<std::pair<int, const char*>> refusalFor(error_code ec) const {
        if (ec == http::error::body_limit)
            return std::make_pair(413, "too_large");
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return std::make_pair(431, "http");
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message)
            return std::make_pair(400, "http");
        return std::nullopt;
    }

    void onReadError(error_code ec) {
        const auto r = refusalFor(ec);
        if (!r)
            return; // the connection ends with this object
        std::string message;
        if (r->first == 413)
            message = "The request is larger than the server accepts (" +
                      std::to_string(m_shared->limits.maxBodyBytes) + " bytes).";
        else if (r->first == 431)
            message = "The request head is larger than the server accepts.";
        else
            message = "The request was refused (HTTP 400): " + ec.message() + ".";
        refuse(r->first, r->second, message);
    }

    // Who sent the request: the peer, or for a trusted proxy the last address of the
    // X-Forwarded-For header (the one that proxy added; earlier entries came from the client and
    // prove nothing).
    std::string clientOf(const http::request_parser<http::string_body>::value_type& req) const {
        if (!m_shared->trusted(m_slot.address))
            return m_slot.address;
        const auto field = req.find("X-Forwarded-For");
        if (field == req.end())
            return m_slot.address;
        std::string_view v = field->value();
        if (const size_t comma = v.rfind(','); comma != std::string_view::npos)
            v.remove_prefix(comma + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
            v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
            v.remove_suffix(1);
        error_code bad;
        const auto address = asio::ip::make_address(v, bad);
        return bad ? m_slot.address : address.to_string();
    }

    void onHead(error_code ec) {
        if (ec)
            return onReadError(ec);
        auto& req = m_parser->get();
        m_client = clientOf(req);
        // Request bodies are never decompressed: a small compressed body may stand for an
        // unbounded one.
        if (req.find(http::field::content_encoding) != req.end() &&
            !isIdentity(req[http::field::content_encoding]))
            return refuse(415, "content_encoding",
                          "Compressed request bodies are not accepted; send the body as it is.");
        const auto length = m_parser->content_length();
        if (length.value_or(0) > 0 || m_parser->chunked()) {
            // Who may send a body, and how much, is known from the head alone: a body is only
            // held for requests that take one, and a stranger's only within the strangers'
            // share, so connections that announce bodies and then fall silent cannot use up
            // the memory kept for logged-in callers.
            const HttpHead h{req.method_string(), req.target(), req[protocol::kSessionHeader]};
            const BodyRight right =
                m_shared->bodyPolicy ? m_shared->bodyPolicy(h) : BodyRight::stranger;
            if (right == BodyRight::none)
                return deliver(true); // answered without reading the body, then closed
            const bool stranger = right == BodyRight::stranger;
            const uint64_t most = stranger ? std::min(m_shared->limits.maxBodyBytes,
                                                      m_shared->limits.maxStrangerBytesPerAddress)
                                           : m_shared->limits.maxBodyBytes;
            if (length && *length > most)
                return refuse(413, "too_large",
                              "The request is larger than the server accepts before login (" +
                                  std::to_string(most) + " bytes).");
            m_parser->body_limit(most);
            const uint64_t need = length ? *length : most;
            if (m_shared->reserve(need, stranger, m_client) != HttpShared::Reservation::granted)
                return refuse(503, "busy", "The server is busy. Please try again.");
            m_reserved = need;
            m_reservedByStranger = stranger;
        }
        if (beast::iequals(req[http::field::expect], "100-continue")) {
            auto cont = std::make_shared<http::response<http::empty_body>>(http::status::continue_,
                                                                           req.version());
            lowest().expires_after(m_shared->limits.writeTimeout);
            http::async_write(m_stream, *cont,
                              [self = this->shared_from_this(), cont](error_code ec, size_t) {
                                  if (!ec)
                                      self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        lowest().expires_after(m_shared->limits.requestTimeout);
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](error_code ec, size_t) { self->onBody(ec); });
    }

    void onBody(error_code ec) {
        if (ec)
            return onReadError(ec);
        deliver(false);
    }

    // Hands the request to the handler. withoutBody: the body it announced is not read; the
    // connection closes after the answer.
    void deliver(bool withoutBody) {
        lowest().expires_never();
        auto req = m_parser->release();
        m_keepAlive = req.keep_alive();
        m_version = req.version();
        HttpCall call;
        call.method = std::string(req.method_string());
        call.target = std::string(req.target());
        call.contentType = std::string(req[http::field::content_type]);
        call.body = std::move(req.body());
        call.clientAddress = m_client.empty() ? m_slot.address : m_client;
        call.secure = kSecure;
        auto self = this->shared_from_this();
        auto once = std::make_shared<std::atomic<bool>>(false);
        m_shared->handler(std::move(call), [self, once, withoutBody](HttpAnswer a) {
            if (once->exchange(true))
                return;
            auto exec = self->m_stream.get_executor();
            if (a.holdFor.count() > 0) {
                auto timer = std::make_shared<asio::steady_timer>(exec, a.holdFor);
                timer->async_wait([self, timer, a = std::move(a), withoutBody](error_code) mutable {
                    self->releaseBudget();
                    self->write(std::move(a), withoutBody);
                });
                return;
            }
            asio::post(exec, [self, a = std::move(a), withoutBody]() mutable {
                self->releaseBudget();
                self->write(std::move(a), withoutBody);
            });
        });
    }

    void refuse(int status, const char* code, const std::string& message) {
        releaseBudget();
        write(m_shared->refusal(status, code, message), true);
    }

    // refusal: the connection closes once the answer is out. Every 4xx answer is one: after a
    // request the server would not take, what follows on the connection is not trusted.
    void write(HttpAnswer a, bool refusal) {
        if (a.status >= 400 && a.status < 500)
            refusal = true;
        if (refusal)
            m_keepAlive = false;
        if (!a.payload.isEmpty()) {
            // Sent from the answer's own buffer, which then serves a later answer.
            using Body = http::span_body<const char>;
            auto res = std::make_shared<http::response<Body>>(http::status(a.status),
                                                              m_version ? m_version : 11);
            auto payload = std::make_shared<QByteArray>(std::move(a.payload));
            res->body() = Body::value_type(payload->constData(), size_t(payload->size()));
            send(std::move(a), std::move(res), refusal,
                 [payload] { protocol::AnswerBufferPool::instance().give(std::move(*payload)); });
            return;
        }
        auto res = std::make_shared<http::response<http::string_body>>(http::status(a.status),
                                                                       m_version ? m_version : 11);
        res->body() = std::move(a.body);
        send(std::move(a), std::move(res), refusal, [] {});
    }

    template <class Response, class Done>
    void send(HttpAnswer a, std::shared_ptr<Response> res, bool refusal, Done done) {
        res->set(http::field::content_type, a.contentType);
        if (a.noStore)
            res->set(http::field::cache_control, "no-store");
        res->keep_alive(m_keepAlive);
        res->prepare_payload();
        lowest().expires_after(m_shared->limits.writeTimeout);
        http::async_write(m_stream, *res,
                          [self = this->shared_from_this(), res, refusal,
                           done = std::move(done)](error_code ec, size_t) mutable {
                              res.reset(); // the body's bytes are no longer read
                              done();
                              if (ec)
                                  return;
                              if (refusal)
                                  return self->linger();
                              if (!self->m_keepAlive)
                                  return self->closeGracefully();
                              self->waitForRequest();
                          });
    }

    void closeGracefully() {
        if constexpr (kSecure) {
            lowest().expires_after(kLingerTime);
            m_stream.async_shutdown([self = this->shared_from_this()](error_code) {});
        } else {
            error_code ignored;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        }
    }

    // The answer is out; drop what the client still sends for a moment, then close.
    void linger() {
        error_code ignored;
        lowest().socket().shutdown(tcp::socket::shutdown_send, ignored);
        lowest().expires_after(kLingerTime);
        drain();
    }

    void drain() {
        lowest().async_read_some(asio::buffer(m_scratch),
                                 [self = this->shared_from_this()](error_code ec, size_t n) {
                                     self->m_drained += n;
                                     if (!ec && self->m_drained < kLingerBytes)
                                         self->drain();
                                 });
    }

    std::shared_ptr<HttpShared> m_shared;
    Stream m_stream;
    ConnectionSlot m_slot;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    uint64_t m_reserved = 0;
    bool m_reservedByStranger = false;
    std::string m_client; // the request's sender (see clientOf), known once its head is read
    bool m_keepAlive = true;
    unsigned m_version = 11;
    uint64_t m_drained = 0;
    std::array<char, 16 * 1024> m_scratch{};
};

} // namespace

struct HttpServer::Impl {
    std::shared_ptr<HttpShared> shared = std::make_shared<HttpShared>();
    std::vector<std::unique_ptr<ssl::context>> contexts;
    // Declared after what connections use, so it is destroyed first.
    asio::io_context ioc;
    struct Listener {
        std::unique_ptr<tcp::acceptor> acceptor;
        ssl::context* tls = nullptr;
        std::unique_ptr<asio::steady_timer> retry;
    };
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
    bool stopped = false;

    bool bind(const std::string& address, int port, ssl::context* tls, int* bound,
              std::string* error) {
        error_code ec;
        const auto addr = asio::ip::make_address(address, ec);
        if (ec) {
            *error = "not an address: " + address;
            return false;
        }
        auto l = std::make_unique<Listener>();
        l->acceptor = std::make_unique<tcp::acceptor>(ioc);
        l->retry = std::make_unique<asio::steady_timer>(ioc);
        l->tls = tls;
        const tcp::endpoint ep(addr, asio::ip::port_type(port));
        auto& a = *l->acceptor;
        // SO_REUSEADDR only (never SO_REUSEPORT): a port held by another process makes bind
        // fail, so a stale server can never silently share our connections.
        if (a.open(ep.protocol(), ec) || a.set_option(asio::socket_base::reuse_address(true), ec) ||
            a.bind(ep, ec) || a.listen(shared->limits.backlog, ec)) {
            *error = ec.message();
            return false;
        }
        *bound = a.local_endpoint(ec).port();
        listeners.push_back(std::move(l));
        return true;
    }

    void accept(Listener* l) {
        l->acceptor->async_accept(
            asio::make_strand(ioc), [this, l](error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted || !l->acceptor->is_open())
                    return;
                if (ec) {
                    // Out of descriptors and the like: wait a moment instead of spinning.
                    l->retry->expires_after(std::chrono::milliseconds(50));
                    l->retry->async_wait([this, l](error_code e) {
                        if (!e)
                            accept(l);
                    });
                    return;
                }
                serve(l, std::move(socket));
                accept(l);
            });
    }

    void serve(Listener* l, tcp::socket socket) {
        error_code ec;
        const auto remote = socket.remote_endpoint(ec);
        if (ec)
            return;
        std::string address = remote.address().to_string();
        socket.set_option(tcp::no_delay(true), ec);
        // Over a cap: closed at once, before any work.
        if (l->tls) {
            using S = beast::ssl_stream<beast::tcp_stream>;
            auto c = std::make_shared<Connection<S>>(shared, S(std::move(socket), *l->tls),
                                                     std::move(address));
            if (c->admit())
                c->run();
        } else {
            auto c = std::make_shared<Connection<beast::tcp_stream>>(
                shared, beast::tcp_stream(std::move(socket)), std::move(address));
            if (c->admit())
                c->run();
        }
    }
};

HttpServer::HttpServer(HttpLimits limits, Handler handler, Refusal refusal, BodyPolicy bodyPolicy)
    : d(std::make_unique<Impl>()) {
    d->shared->limits = limits;
    d->shared->handler = std::move(handler);
    d->shared->refusal = std::move(refusal);
    d->shared->bodyPolicy = std::move(bodyPolicy);
}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::listen(const std::string& address, int port, int* bound, std::string* error) {
    return d->bind(address, port, nullptr, bound, error);
}

bool HttpServer::listenSecure(const std::string& address, int port,
                              const std::string& certificateFile, const std::string& keyFile,
                              int* bound, std::string* error) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    error_code ec;
    ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                     ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                     ssl::context::no_compression | ssl::context::single_dh_use);
    SSL_CTX* native = ctx->native_handle();
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    if (SSL_CTX_set_cipher_list(native, kTls12Ciphers) != 1) {
        *error = "the TLS library offers none of the required cipher suites";
        return false;
    }
    ctx->use_certificate_chain_file(certificateFile, ec);
    if (!ec)
        ctx->use_private_key_file(keyFile, ssl::context::pem, ec);
    if (ec) {
        *error = "cannot load the TLS certificate " + certificateFile + ": " + ec.message();
        return false;
    }
    d->contexts.push_back(std::move(ctx));
    return d->bind(address, port, d->contexts.back().get(), bound, error);
}

void HttpServer::start() {
    for (auto& l : d->listeners)
        d->accept(l.get());
    const int n = std::max(1, d->shared->limits.threads);
    for (int i = 0; i < n; ++i)
        d->threads.emplace_back([this] { d->ioc.run(); });
}

void HttpServer::stop() {
    if (d->stopped)
        return;
    d->stopped = true;
    asio::post(d->ioc, [this] {
        for (auto& l : d->listeners) {
            error_code ignored;
            l->acceptor->close(ignored);
            l->retry->cancel();
        }
    });
    d->ioc.stop();
    for (std::thread& t : d->threads)
        if (t.joinable())
            t.join();
    d->threads.clear();
    for (auto& l : d->listeners) {
        error_code ignored;
        l->acceptor->close(ignored);
    }
}

int HttpServer::connections() const {
    std::lock_guard lock(d->shared->countMutex);
    return d->shared->total;
}

} // namespace qd::server
