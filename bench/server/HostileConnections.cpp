#include "bench/server/HostileConnections.h"

#include "protocol/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>

namespace qd::bench {

namespace {

constexpr const char* kPage = "GET /velcheck.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
constexpr const char* kDripStart =
    "POST /scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
constexpr std::chrono::seconds kDripEvery{5};

void sendText(int fd, const char* text) {
    ::send(fd, text, std::strlen(text), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// A connection to 127.0.0.1:port from `source` (any 127/8 address reaches loopback), or -1.
int connectFrom(const std::string& source, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

HostileConnections::HostileConnections(int port, int idle, int slow,
                                       std::vector<std::string> sources)
    : m_port(port) {
    m_conns.resize(size_t(idle + slow));
    for (size_t i = 0; i < m_conns.size(); ++i) {
        m_conns[i].slow = int(i) >= idle;
        m_conns[i].source = sources[i % sources.size()];
        open(m_conns[i]);
    }
    m_thread = std::thread([this] { run(); });
}

HostileConnections::~HostileConnections() {
    m_stop = true;
    m_thread.join();
    for (Conn& c : m_conns)
        if (c.fd >= 0)
            ::close(c.fd);
}

void HostileConnections::open(Conn& c) {
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = connectFrom(c.source, m_port);
    if (c.fd < 0)
        return; // tried again on the next round
    sendText(c.fd, c.slow ? kDripStart : kPage);
}

void HostileConnections::run() {
    auto nextDrip = std::chrono::steady_clock::now() + kDripEvery;
    std::vector<pollfd> fds(m_conns.size());
    char buf[16384];
    while (!m_stop) {
        for (size_t i = 0; i < m_conns.size(); ++i)
            fds[i] = {m_conns[i].fd, POLLIN, 0};
        ::poll(fds.data(), fds.size(), 200);
        for (size_t i = 0; i < m_conns.size(); ++i) {
            if (m_conns[i].fd < 0) {
                open(m_conns[i]);
                continue;
            }
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            const ssize_t n = ::recv(m_conns[i].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0)
                continue; // the page's answer: read and forgotten
            ++(m_conns[i].slow ? m_reopenedSlow : m_reopenedIdle);
            open(m_conns[i]);
        }
        if (std::chrono::steady_clock::now() >= nextDrip) {
            for (Conn& c : m_conns)
                if (c.slow)
                    sendText(c.fd, "x");
            nextDrip += kDripEvery;
        }
    }
}

BodyHolders::BodyHolders(int port, int count, std::string source)
    : m_port(port)
    , m_source(std::move(source))
    , m_fds(size_t(count), -1) {
    for (size_t i = 0; i < m_fds.size(); ++i)
        open(i);
    m_thread = std::thread([this] { run(); });
}

BodyHolders::~BodyHolders() {
    m_stop = true;
    m_thread.join();
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void BodyHolders::open(size_t i) {
    if (m_fds[i] >= 0)
        ::close(m_fds[i]);
    m_fds[i] = connectFrom(m_source, m_port);
    if (m_fds[i] < 0)
        return;
    std::string head = "POST /scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60 HTTP/1.1\r\n"
                       "Host: 127.0.0.1\r\nContent-Type: application/cbor\r\n";
    head += i % 2 ? "Transfer-Encoding: chunked\r\n\r\n" : "Content-Length: 33554432\r\n\r\n";
    sendText(m_fds[i], head.c_str());
}

void BodyHolders::run() {
    std::vector<pollfd> fds(m_fds.size());
    char buf[16384];
    while (!m_stop) {
        for (size_t i = 0; i < m_fds.size(); ++i)
            fds[i] = {m_fds[i], POLLIN, 0};
        ::poll(fds.data(), fds.size(), 200);
        for (size_t i = 0; i < m_fds.size(); ++i) {
            if (m_fds[i] >= 0 && !(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            if (m_fds[i] >= 0)
                ::recv(m_fds[i], buf, sizeof buf, MSG_DONTWAIT); // a refusal: read and dropped
            ++m_renewed;
            open(i);
        }
    }
}

RepeatedCalls::RepeatedCalls(int port, std::vector<Call> calls)
    : m_port(port)
    , m_calls(std::move(calls))
    , m_conns(m_calls.size()) {
    for (size_t i = 0; i < m_conns.size(); ++i)
        open(i);
    m_thread = std::thread([this] { run(); });
}

RepeatedCalls::~RepeatedCalls() {
    m_stop = true;
    m_thread.join();
    for (Conn& c : m_conns)
        if (c.fd >= 0)
            ::close(c.fd);
}

std::map<int, long> RepeatedCalls::statuses() const {
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

QString RepeatedCalls::lastAnswer() const {
    std::lock_guard lock(m_mutex);
    const auto r = protocol::decodeResponse(m_lastBody);
    if (!r)
        return QStringLiteral("none");
    return r->ok ? QStringLiteral("ok")
                 : r->errorCode + QStringLiteral(" \"") + r->errorMessage + QLatin1Char('"');
}

void RepeatedCalls::open(size_t i) {
    Conn& c = m_conns[i];
    if (c.fd >= 0)
        ::close(c.fd);
    c.in.clear();
    c.fd = connectFrom(m_calls[i].source, m_port);
    if (c.fd < 0)
        return;
    // Requests are small: the socket buffer takes them whole.
    ::send(c.fd, m_calls[i].request.constData(), size_t(m_calls[i].request.size()), MSG_NOSIGNAL);
    ::fcntl(c.fd, F_SETFL, ::fcntl(c.fd, F_GETFL) | O_NONBLOCK);
}

void RepeatedCalls::run() {
    std::vector<pollfd> fds(m_conns.size());
    char buf[65536];
    auto count = [&](int status) {
        std::lock_guard lock(m_mutex);
        ++m_statuses[status];
    };
    while (!m_stop) {
        for (size_t i = 0; i < m_conns.size(); ++i)
            fds[i] = {m_conns[i].fd, POLLIN, 0};
        ::poll(fds.data(), fds.size(), 200);
        for (size_t i = 0; i < m_conns.size(); ++i) {
            Conn& c = m_conns[i];
            if (c.fd < 0) {
                open(i);
                continue;
            }
            if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                continue;
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                count(0);
                open(i);
                continue;
            }
            c.in.append(buf, n);
            const qsizetype head = c.in.indexOf("\r\n\r\n");
            if (head < 0)
                continue;
            qsizetype length = 0;
            const qsizetype at = c.in.toLower().indexOf("\r\ncontent-length:");
            if (at >= 0 && at < head)
                length = c.in.mid(at + 17, c.in.indexOf("\r\n", at + 2) - at - 17)
                             .trimmed()
                             .toLongLong();
            if (c.in.size() < head + 4 + length)
                continue;
            count(c.in.mid(9, 3).toInt());
            {
                std::lock_guard lock(m_mutex);
                m_lastBody = c.in.mid(head + 4, length);
            }
            const bool close = c.in.left(head).toLower().contains("connection: close");
            c.in.remove(0, head + 4 + length);
            if (close) {
                open(i);
                continue;
            }
            ::send(c.fd, m_calls[i].request.constData(), size_t(m_calls[i].request.size()),
                   MSG_NOSIGNAL);
        }
    }
}

QByteArray httpPost(const QByteArray& target, const QByteArray& body, const QByteArray& session) {
    QByteArray r = "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: " +
                   QByteArray(protocol::kContentType) +
                   "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!session.isEmpty())
        r += QByteArray(protocol::kSessionHeader) + ": " + session + "\r\n";
    return r + "\r\n" + body;
}

} // namespace qd::bench
