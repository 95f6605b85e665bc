// Entry point of every test executable: the environment every test relies on is set here rather
// than through ctest, so a test binary started by hand behaves the same as under ctest.
#include <gtest/gtest.h>

#ifdef QD_TEST_CLIENT
#include "tests/support/TestMode.h"
#endif

#include <cstdlib>

// Weak, so a test executable that needs its own main (an application object first) keeps it.
__attribute__((weak)) int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0); // tests run as root on CI
#ifdef QD_TEST_CLIENT
    qd::test::TestMode::enable(); // message boxes and file dialogs answer from the test's queue
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
