#pragma once
// The updater's command line: the executable to replace, the application's name and the
// process id of the running client (standing for the window the client was told to close).

#include <QString>
#include <QStringList>

#include <optional>

namespace qd::upgrader {

struct UpgradeArguments {
    /// Full path of the executable to replace (P1).
    QString executable;
    /// The application's name (P2); "Not Specified" when not given.
    QString applicationName;
    /// Process id of the running client (P3); 0 when not given.
    qint64 clientPid = 0;

    static constexpr const char* kNotSpecified = "Not Specified";
    static constexpr const char* kErrorCaption = "Paremeters Error";
    static constexpr const char* kErrorText =
        "The program must be started with two command line parameters. The first is the path "
        "plus exe to be replaced, the second is the name of the application";

    /// Reads the arguments after the program name: 1 to 3 of them, as the table of the updater
    /// says. nullopt for any other count, an empty path, or a process id that is not a whole
    /// number of at least 0.
    static std::optional<UpgradeArguments> parse(const QStringList& arguments);
};

} // namespace qd::upgrader
