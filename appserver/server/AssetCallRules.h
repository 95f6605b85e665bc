#pragma once
// What every asset-system method shares: the answer forms ("Success" as the text "True" or
// "False" with "ErrorString"; a refusal), the audit time stamp, and the two checks each call
// makes against its session (the user it names, the policy it touches).

#include "protocol/Wire.h"

#include <QString>

#include <optional>

namespace qd::server {

class MethodParams;
struct Session;

namespace asset_calls {

protocol::Response refused(const QString& why);
/// The "Success" / "ErrorString" answer of the TXB_ methods.
protocol::Response outcome(bool success, const QString& error);
/// The audit's time stamp: local time as the register stores it.
QString now();
/// The "UserId" a call names must be the session's own user (negated for the TXB_ methods);
/// otherwise the refusal (or the parameter error) to answer with.
std::optional<protocol::Response> checkUser(MethodParams& p, const Session& s, bool negated);
/// Whether the session's scope covers the policy.
bool allowsPolicy(const Session& s, const QString& polNo);

} // namespace asset_calls
} // namespace qd::server
