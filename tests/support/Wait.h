#pragma once
// Waiting for an event in a test: the event loop runs until a condition holds, so the test goes
// on the moment the event comes, never after a fixed pause. Qt Core only (server tests use it).

#include <functional>

namespace qd::test {

/// How long a wait gives the event before the test fails. Only a wait that would never pass
/// takes this long; it is generous so that a loaded machine slows the suite but does not fail it.
inline constexpr int kEventTimeoutMs = 30000;

/// Runs the event loop until `done` holds (checked first, then after each pass of the loop).
/// False when it still does not hold after `timeoutMs`.
[[nodiscard]] bool waitFor(const std::function<bool()>& done, int timeoutMs = kEventTimeoutMs);

} // namespace qd::test
