#pragma once
// The one application object of a test program. The first call points every per-user location
// (home, XDG folders, temporary folder, secrets) at a fresh temporary folder, so no test touches
// the real user's files, and creates a QApplication on the offscreen platform. A test program
// whose entry made its own application object gets that one.

#include <QApplication>
#include <QString>

#include <ostream>

namespace qd::test {

QApplication& app();

/// The temporary home the first app() call set up.
QString testHome();

} // namespace qd::test

/// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
