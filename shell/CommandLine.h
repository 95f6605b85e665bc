#pragma once
// The one question the client answers from its command line: its version, asked by packagers,
// scripts and support without a display. Any other argument is ignored as before.

#include <QByteArray>

namespace qd::shell {

class CommandLine {
public:
    /// "Lumbrel <version>\n" when the only argument is "--version"; empty otherwise, and then
    /// the client starts as usual.
    static QByteArray versionAnswer(int argc, const char* const* argv);
};

} // namespace qd::shell
