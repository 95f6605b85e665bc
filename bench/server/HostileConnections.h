#pragma once
// Connections that cost a server without calling it: idle kept-alive connections (one page
// fetched, then silence) and slow-drip connections (a request line, then one header byte every
// few seconds). A connection the server closes is opened again at once, so the given numbers
// are held open for the whole run. One thread drives them all.
//
// Beside them, the attacks the load benchmark runs against a server under normal load:
// connections that announce a request body and then fall silent (BodyHolders), and calls
// repeated as fast as the server answers them on connections of their own (RepeatedCalls: a
// flood of wrong logins, heavy anonymous queries).

#include <QByteArray>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qd::bench {

class HostileConnections {
public:
    /// The connections come from the given loopback source addresses in turn.
    HostileConnections(int port, int idle, int slow,
                       std::vector<std::string> sources = {"127.0.0.1"});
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
        std::string source;
    };
    void open(Conn& c);
    void run();

    const int m_port;
    std::vector<Conn> m_conns;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_reopenedIdle{0}, m_reopenedSlow{0};
    std::thread m_thread;
};

/// Connections that each send a request head announcing a body (every other one chunked, the
/// others with a Content-Length of 32 MiB), without a session, and then nothing. Whatever the
/// server does with one (answers it or closes it), it is opened again and announces anew, so
/// the given number keep trying to hold body memory for the whole run.
class BodyHolders {
public:
    BodyHolders(int port, int count, std::string source);
    ~BodyHolders();
    BodyHolders(const BodyHolders&) = delete;
    BodyHolders& operator=(const BodyHolders&) = delete;

    /// Heads the server answered (refused) or connections it closed, each announced anew.
    long renewed() const { return m_renewed; }

private:
    void open(size_t i);
    void run();

    const int m_port;
    const std::string m_source;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_renewed{0};
    std::thread m_thread;
};

/// Complete HTTP requests sent again and again, each on a connection of its own from a given
/// loopback source address: the next as soon as the whole answer is in, a new connection when
/// the server closes one. One thread drives them all.
class RepeatedCalls {
public:
    struct Call {
        std::string source;
        QByteArray request; ///< the whole request: head and body
    };
    RepeatedCalls(int port, std::vector<Call> calls);
    ~RepeatedCalls();
    RepeatedCalls(const RepeatedCalls&) = delete;
    RepeatedCalls& operator=(const RepeatedCalls&) = delete;

    /// Answers by HTTP status, and connections closed without an answer (status 0).
    std::map<int, long> statuses() const;
    /// The last answer's error code and message ("ok" when it succeeded).
    QString lastAnswer() const;

private:
    struct Conn {
        int fd = -1;
        QByteArray in;
    };
    void open(size_t i);
    void run();

    const int m_port;
    std::vector<Call> m_calls;
    std::vector<Conn> m_conns;
    mutable std::mutex m_mutex;
    std::map<int, long> m_statuses;
    QByteArray m_lastBody;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

/// An HTTP POST of `body` (CBOR) to `target` on 127.0.0.1, with the session header when given.
QByteArray httpPost(const QByteArray& target, const QByteArray& body,
                    const QByteArray& session = {});

} // namespace qd::bench
