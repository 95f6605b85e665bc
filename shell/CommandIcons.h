#pragma once
// The icons of the ribbon commands: the desktop's icon theme first (through QIcon::fromTheme,
// with the Breeze theme the program is installed with when the desktop names none), our own
// artwork when the theme lacks the icon. Every command has an icon of its own.

#include <QIcon>
#include <QString>

namespace qd::shell {

class CommandIcons {
public:
    /// The theme icon name of the command with this caption (empty for an unknown caption).
    static QString themeName(const QString& caption);
    /// The command's icon: the theme's, else ":/ribbon/<artwork>.png".
    static QIcon icon(const QString& caption, const QString& artwork);
    /// Makes theme icons findable: where the desktop sets no icon theme (a bare X server, a
    /// window manager without a desktop), the installed Breeze theme is used.
    static void useInstalledTheme();
};

} // namespace qd::shell
