/*
 * Waits for a condition by handing it to Qt's own qWaitFor.
 */
#include "tests/support/Wait.h"

#include <QtCore/qtestsupport_core.h>

namespace qd::test {

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    return QTest::qWaitFor(done, timeoutMs);
}

} // namespace qd::test
