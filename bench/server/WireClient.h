#pragma once
// A minimal client of the application server for the benchmarks: one keep-alive HTTP
// connection to 127.0.0.1, CBOR requests to the report store's relay path, with the time spent
// encoding, on the wire (including the server) and decoding kept apart.

#include "protocol/Wire.h"

#include <QString>

#include <memory>

namespace qd::bench {

/// Times of one call, in milliseconds.
struct CallTimes {
    double encodeMs = 0;
    double transferMs = 0; ///< POST sent until the whole answer arrived (includes the server)
    double decodeMs = 0;
    qint64 responseBytes = 0;
    double totalMs() const { return encodeMs + transferMs + decodeMs; }
};

class WireClient {
public:
    /// Connects lazily to 127.0.0.1:port. keepAlive: the connection is kept open between calls
    /// (as the client program's network layer does); false: one connection per call.
    explicit WireClient(int port, bool keepAlive = true);
    ~WireClient();
    WireClient(const WireClient&) = delete;
    WireClient& operator=(const WireClient&) = delete;

    /// Sends one request to the report store (the session of a successful login is added to
    /// every later request). Transport or decoding failures come back as a failed Response
    /// with errorCode "transport" or "decode". times (when given) receives the call's times.
    protocol::Response call(protocol::Request r, CallTimes* times = nullptr);

    /// "Login" with Name and Pass; true when the server opened a session. *userId gets the
    /// account's UID, *filter its policy condition; *error the reason on failure.
    bool login(const QString& name, const QString& password, qint64* userId, QString* filter,
               QString* error);

    const QString& session() const { return m_session; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_session;
};

/// A Query request for list SQL with the client's row cap.
protocol::Request queryRequest(const QString& sql, qint64 maxRows);
/// An Execute request with parameters.
protocol::Request executeRequest(const QString& sql, QList<protocol::Param> params);

} // namespace qd::bench
