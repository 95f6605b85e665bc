/*
 * Implements the two release commands on top of ReleasePublisher. addOptions() registers the
 * options on the caller's parser, the caller parses, and run() then reads the same option objects
 * back. make-signing-key writes a key pair, and publish-release fills a ReleaseInput, compares the
 * signing key with the public key file in the data directory and publishes into the store there.
 * Failures print one line to stderr and give exit code 1.
 */
#include "appserver/ReleaseCommands.h"

#include "appserver/store/ReleasePublisher.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace qd::server {

namespace {

// Like the other option functions, this returns one static object, built on first use, so that
// addOptions() and run() cannot disagree about a name. It has a default value: without --app-code
// the parser yields "9000", which is why run() does not demand the option.
const QCommandLineOption& appCodeOption() {
    static const QCommandLineOption o(QStringLiteral("app-code"),
                                      QStringLiteral("Application code of a release."),
                                      QStringLiteral("CODE"), QStringLiteral("9000"));
    return o;
}
const QCommandLineOption& buildOption() {
    static const QCommandLineOption o(
        QStringLiteral("build"), QStringLiteral("Build number of a release."), QStringLiteral("N"));
    return o;
}
const QCommandLineOption& versionOption() {
    static const QCommandLineOption o(QStringLiteral("version"),
                                      QStringLiteral("Version text of a release."),
                                      QStringLiteral("TEXT"));
    return o;
}
const QCommandLineOption& notesOption() {
    static const QCommandLineOption o(QStringLiteral("notes"),
                                      QStringLiteral("File with the release notes."),
                                      QStringLiteral("FILE"));
    return o;
}
const QCommandLineOption& executableOption() {
    static const QCommandLineOption o(QStringLiteral("executable"),
                                      QStringLiteral("The client executable to publish."),
                                      QStringLiteral("FILE"));
    return o;
}
const QCommandLineOption& keyOption() {
    static const QCommandLineOption o(
        QStringLiteral("signing-key"),
        QStringLiteral("Secret release signing key (default DIR/release-signing.key)."),
        QStringLiteral("FILE"));
    return o;
}

// Read only by make-signing-key; publish-release ignores it.
const QCommandLineOption& replacePublicKeyOption() {
    static const QCommandLineOption o(
        QStringLiteral("replace-public-key"),
        QStringLiteral("make-signing-key: replace DIR/release-signing.pub when it exists (clients "
                       "then refuse releases until they get the new client-deployment.ini)."));
    return o;
}

// Returns the exit code, so that a caller can print and leave in one statement.
int failWith(const QString& text) {
    std::fprintf(stderr, "qd-appserver: %s\n", qPrintable(text));
    return 1;
}

// Both commands take the path from here: make-signing-key has the file written, publish-release
// compares against it. It stays in the data directory even when --signing-key puts the secret key
// elsewhere.
QString publicKeyFile(const QString& dataDir) {
    return QDir(dataDir).filePath(QStringLiteral("release-signing.pub"));
}

} // namespace

void ReleaseCommands::addOptions(QCommandLineParser& parser) {
    parser.addOptions({appCodeOption(), buildOption(), versionOption(), notesOption(),
                       executableOption(), keyOption(), replacePublicKeyOption()});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("make-signing-key or publish-release."),
                                 QStringLiteral("command"));
}

bool ReleaseCommands::named(const QStringList& arguments) {
    // Searches the whole list because --data-dir and its value come before the command word, so
    // its position is not fixed.
    return arguments.contains(QLatin1String("make-signing-key")) ||
           arguments.contains(QLatin1String("publish-release"));
}

// Expects a parser that went through addOptions() and has already parsed the command line.
int ReleaseCommands::run(const QCommandLineParser& parser, const QString& dataDir) {
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    // Exactly one positional argument is accepted. With "publish-release extra" the message quotes
    // both words, which shows the stray one.
    if (args.size() != 1 || (command != QLatin1String("make-signing-key") &&
                             command != QLatin1String("publish-release")))
        return failWith(QStringLiteral("unknown command \"%1\" (make-signing-key or "
                                       "publish-release)")
                            .arg(args.join(QLatin1Char(' '))));
    // mkpath() also succeeds when the directory exists, so repeated runs pass here.
    if (!QDir().mkpath(dataDir))
        return failWith(QStringLiteral("cannot create %1").arg(dataDir));
    const QString keyFile = parser.isSet(keyOption())
                                ? parser.value(keyOption())
                                : QDir(dataDir).filePath(QStringLiteral("release-signing.key"));
    QString error;
    if (command == QLatin1String("make-signing-key")) {
        if (!ReleasePublisher::makeSigningKey(keyFile, publicKeyFile(dataDir),
                                              parser.isSet(replacePublicKeyOption()), &error))
            return failWith(error);
        std::printf("signing key %s, public key %s\n", qPrintable(keyFile),
                    qPrintable(publicKeyFile(dataDir)));
        return 0;
    }

    // --app-code is not in this list because it has a default, nor is --notes because it is
    // optional. The pointers stay valid since they refer to the static option objects.
    for (const QCommandLineOption* o : {&buildOption(), &versionOption(), &executableOption()})
        if (!parser.isSet(*o))
            return failWith(QStringLiteral("publish-release needs --%1").arg(o->names().first()));
    ReleaseInput in;
    bool okCode = false, okBuild = false;
    // toInt() clears the flag for text such as "12a", for an empty value and for numbers beyond
    // the range of int.
    in.appCode = parser.value(appCodeOption()).toInt(&okCode);
    in.buildNo = parser.value(buildOption()).toInt(&okBuild);
    // Build 0 is accepted, -1 is not.
    if (!okCode || !okBuild || in.buildNo < 0)
        return failWith(QStringLiteral("--app-code and --build must be whole numbers"));
    in.versionText = parser.value(versionOption());
    in.executablePath = parser.value(executableOption());
    in.signingKeyPath = keyFile;
    if (parser.isSet(notesOption())) {
        QFile notes(parser.value(notesOption()));
        // A notes file that was named but cannot be opened stops the command before anything is
        // published, rather than giving a release without notes.
        if (!notes.open(QIODevice::ReadOnly))
            return failWith(QStringLiteral("cannot read %1").arg(notes.fileName()));
        in.notes = QString::fromUtf8(notes.readAll());
    }
    // Clients check releases against the public key the server gives them: a release signed
    // with any other key would be refused by every client, so it is not published.
    const QString published = ReleasePublisher::publicKeyText(keyFile, &error);
    // Empty text is the sign of failure; the reason is then in error.
    if (published.isEmpty())
        return failWith(error);
    QFile pub(publicKeyFile(dataDir));
    if (pub.open(QIODevice::ReadOnly)) {
        // Trimming drops a line end after the key in the file, which would otherwise make equal
        // keys compare as different.
        if (QString::fromLatin1(pub.readAll()).trimmed() != published)
            return failWith(QStringLiteral("%1 is not the key whose public half is in %2")
                                .arg(keyFile, pub.fileName()));
    } else {
        // Without the public key file there is nothing to compare with, so publishing stops here
        // as well.
        return failWith(QStringLiteral("%1 is missing: make the key with make-signing-key")
                            .arg(pub.fileName()));
    }
    const int itemId = ReleasePublisher::publish(
        QDir(dataDir).filePath(QStringLiteral("store.sqlite")), in, &error);
    // 0 stands for failure; any other value is the id of the new release, printed below.
    if (itemId == 0)
        return failWith(error);
    std::printf("published build %d of application %d as release %d\n", in.buildNo, in.appCode,
                itemId);
    return 0;
}

} // namespace qd::server
