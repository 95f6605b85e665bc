/*
 * Returns the version line when the program name is followed by exactly one argument, "--version",
 * and an empty array otherwise.
 */
#include "shell/CommandLine.h"

#include <cstring>

namespace qd::shell {

QByteArray CommandLine::versionAnswer(int argc, const char* const* argv) {
    if (argc != 2 || !argv[1] || std::strcmp(argv[1], "--version") != 0)
        return {};
    return QByteArrayLiteral("Lumbrel " QDOCKET_VERSION "\n");
}

} // namespace qd::shell
