#pragma once
// The data directory holds password hashes, the TLS key and the logs: only its owner may read it.

#include <QString>

namespace qd::server {

/// Makes `dir` mode 0700 and takes the group and other bits off everything below it (folders
/// 0700, files keep only their owner bits), whatever modes they had. Symbolic links are left
/// alone and not followed. Refuses a directory owned by another user. Returns false with *error
/// (meant for the operator) when a mode cannot be set.
bool makeOwnerOnly(const QString& dir, QString* error);

} // namespace qd::server
