#pragma once
// The server's release commands, run instead of serving:
//   qd-appserver --data-dir DIR make-signing-key [--signing-key FILE] [--replace-public-key]
//   qd-appserver --data-dir DIR publish-release --app-code 9000 --build N --version TEXT
//                [--notes FILE] --executable FILE [--signing-key FILE]
// The public half of the signing key is kept as DIR/release-signing.pub; the server hands it to
// clients in their deployment file.

#include <QCommandLineOption>
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace qd::server {

class ReleaseCommands {
public:
    /// True when the command line names a release command (then --version is the release's
    /// version text, not the server's version question).
    static bool named(const QStringList& arguments);
    /// Adds the commands' options and positional argument to `parser`.
    static void addOptions(QCommandLineParser& parser);
    /// Runs the command for the data directory `dataDir`; returns the process exit code.
    static int run(const QCommandLineParser& parser, const QString& dataDir);
};

} // namespace qd::server
