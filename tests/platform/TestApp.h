#pragma once
// One QCoreApplication for the whole test program (event loops, local sockets).

#include <QCoreApplication>

namespace qd::platform::test {

inline QCoreApplication* ensureApp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_platform";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    return QCoreApplication::instance();
}

} // namespace qd::platform::test
