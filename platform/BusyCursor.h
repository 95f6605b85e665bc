#pragma once
// The hourglass for the length of a scope: set when made, taken back when the scope ends,
// however it ends (return or exception), so a failed call never leaves the pointer busy.
// Nested ones stack, as the application's override cursor does.

namespace qd::platform {

class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace qd::platform
