#pragma once
// A bare "Login" call with a demo account, for tests that need a server session on a data
// module without running the whole login sequence.

#include "session/DataModule.h"

#include <QString>

namespace qd::test {

/// Logs `account` in on the report-store connection of `data` with its demo password. Returns
/// the user id the server answered, or 0 when the login was refused (no single account row).
int demoLogin(session::DataModule& data, const QString& account = QStringLiteral("staff950all"));

} // namespace qd::test
