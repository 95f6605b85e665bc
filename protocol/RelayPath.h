#pragma once
// The request path of the HTTP tunnel: "/<relay>/ASTA?<address>&<server port>&<time-out>".

#include <QString>

#include <optional>

namespace qd::protocol {

/// Server ports behind the relay.
inline constexpr int kReportStorePort = 9000;
inline constexpr int kUpdateServerPort = 9200;
inline constexpr int kAssetSystemPort = 9250;

/// Relay paths of the report store / asset system and of the update server.
inline constexpr const char* kDataRelay = "scripts/AstaHttp.dll";
inline constexpr const char* kTextRelay = "scripts/AstaHttpText.Dll";

struct RelayTarget {
    QString relay;   ///< e.g. "scripts/AstaHttp.dll" (no leading slash)
    QString address; ///< the middleware server's address as the relay sees it, "127.0.0.1"
    int serverPort = 0;
    int timeoutSeconds = 0;
};

/// Builds "/%s/ASTA?%s&%d&%d" from the relay, address, port and time-out.
QString buildRelayPath(const RelayTarget& t);

/// Parses a path with its query ("/scripts/AstaHttp.dll/ASTA?127.0.0.1&9000&60").
/// The relay is matched as given; ports and time-out must be positive decimal integers.
std::optional<RelayTarget> parseRelayPath(const QString& pathAndQuery);

} // namespace qd::protocol
