/*
 * Picks the icon of a command from its caption, in two steps. The caption is looked up in a fixed
 * table of theme icon names, and that name is then asked of the desktop theme, with the bundled
 * picture as the substitute. The theme setup runs once per process, before the first icon is
 * fetched.
 */
#include "shell/CommandIcons.h"

#include <QHash>

namespace qd::shell {

QString CommandIcons::themeName(const QString& caption) {
    // Freedesktop names where one fits; Breeze names where the standard has none.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Recent"), QStringLiteral("document-open-recent")},
        {QStringLiteral("Dates"), QStringLiteral("view-calendar")},
        {QStringLiteral("Graph"), QStringLiteral("office-chart-line")},
        {QStringLiteral("Alert"), QStringLiteral("dialog-warning")},
        {QStringLiteral("Search Reports"), QStringLiteral("edit-find")},
        {QStringLiteral("Item History"), QStringLiteral("view-history")},
        {QStringLiteral("Location Plant Lists"), QStringLiteral("view-list-tree")},
        {QStringLiteral("Data Filter"), QStringLiteral("view-filter")},
        {QStringLiteral("Print"), QStringLiteral("document-print")},
        {QStringLiteral("Print Preview"), QStringLiteral("document-print-preview")},
        {QStringLiteral("Print Setup"), QStringLiteral("document-properties")},
        {QStringLiteral("Batch Print"), QStringLiteral("printer")},
        {QStringLiteral("Batch Email"), QStringLiteral("mail-send")},
        {QStringLiteral("Batch Save"), QStringLiteral("document-save-all")},
        {QStringLiteral("Configure Q-Docket"), QStringLiteral("configure")},
        {QStringLiteral("Change Password"), QStringLiteral("dialog-password")},
        {QStringLiteral("Switch Policy"), QStringLiteral("system-switch-user")},
        {QStringLiteral("Proxy Settings"), QStringLiteral("preferences-system-network-proxy")},
        {QStringLiteral("About Q-Docket"), QStringLiteral("help-about")},
        {QStringLiteral("A&ccount"), QStringLiteral("user-identity")},
    };
    // The match is exact, including case and the "&" in "A&ccount". A changed command caption
    // needs the same change here, or the command falls back to its own artwork.
    return names.value(caption);
}

void CommandIcons::useInstalledTheme() {
    // The static initialiser runs the lambda on the first call only, so later icon requests leave
    // the theme names alone.
    static const bool done = [] {
        const QString current = QIcon::themeName();
        // "hicolor" is the base theme of the Freedesktop standard, so it counts here as no choice
        // by the desktop.
        if (current.isEmpty() || current == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        // Set even when the desktop has a theme of its own, to supply icons which that theme
        // lacks.
        QIcon::setFallbackThemeName(QStringLiteral("breeze"));
        return true;
    }();
    (void)done;
}

QIcon CommandIcons::icon(const QString& caption, const QString& artwork) {
    // Must come before fromTheme, which searches the themes set at that moment.
    useInstalledTheme();
    const QIcon own(QStringLiteral(":/ribbon/%1.png").arg(artwork));
    const QString name = themeName(caption);
    return name.isEmpty() ? own : QIcon::fromTheme(name, own);
}

} // namespace qd::shell
