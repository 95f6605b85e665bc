#include "bench/server/HostileConnections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

} // namespace

HostileConnections::HostileConnections(int port, int idle, int slow)
    : m_port(port) {
    m_conns.resize(size_t(idle + slow));
    for (size_t i = 0; i < m_conns.size(); ++i) {
        m_conns[i].slow = int(i) >= idle;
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
    c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(m_port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(c.fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
        return; // poll reports the error and the connection is tried again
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

} // namespace qd::bench
