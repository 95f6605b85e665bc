#pragma once
// The asset system's access token: lower-case hex MD5 of the shared access-token text.

#include "protocol/Wire.h"

#include <QString>

#include <optional>

namespace qd::server {

/// The token a client sends for a given access-token text (32 lower-case hex characters).
QString accessTokenFor(const QString& tokenText);

/// True for the asset-system methods that must carry the token (names beginning
/// "AstaDataModule.TXB_", compared without case).
bool methodNeedsAccessToken(const QString& method);

/// The one check every token-guarded method goes through: the request's "Token" parameter (text,
/// any case of hex digits) must equal `expectedToken`. Returns nullopt when it does, else the
/// error answer to send (code "token"). The comparison takes the same time wherever it differs.
std::optional<protocol::Response> checkAccessToken(const protocol::Request& request,
                                                   const QString& expectedToken);

} // namespace qd::server
