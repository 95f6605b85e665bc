/*
 * Turns on test mode for dialogs and desktop services together.
 */
#include "tests/support/TestMode.h"

#include "platform/Desktop.h"
#include "platform/Dialogs.h"

namespace qd::test {

void TestMode::enable() {
    platform::Dialogs::setTestMode(true);
    platform::Desktop::setTestMode(true);
}

} // namespace qd::test
