#pragma once
// Switches the client's dialogs and desktop services into their test behaviour: message boxes
// and file dialogs answer from the test's queue, URLs and mail are recorded instead of opened.
// Only test programs call this, from their entry, before any test runs.

namespace qd::test {

class TestMode {
public:
    static void enable();
};

} // namespace qd::test
