#pragma once
// Connections that cost a server without calling it: idle kept-alive connections (one page
// fetched, then silence) and slow-drip connections (a request line, then one header byte every
// few seconds). A connection the server closes is opened again at once, so the given numbers
// are held open for the whole run. One thread drives them all.

#include <atomic>
#include <thread>
#include <vector>

namespace qd::bench {

class HostileConnections {
public:
    HostileConnections(int port, int idle, int slow);
    ~HostileConnections();
    HostileConnections(const HostileConnections&) = delete;
    HostileConnections& operator=(const HostileConnections&) = delete;

    /// Connections the server closed (and that were opened again).
    long reopenedIdle() const { return m_reopenedIdle; }
    long reopenedSlow() const { return m_reopenedSlow; }

private:
    struct Conn {
        int fd = -1;
        bool slow = false;
    };
    void open(Conn& c);
    void run();

    const int m_port;
    std::vector<Conn> m_conns;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_reopenedIdle{0}, m_reopenedSlow{0};
    std::thread m_thread;
};

} // namespace qd::bench
