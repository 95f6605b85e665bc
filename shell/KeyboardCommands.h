#pragma once
// The main window's keyboard: shortcuts for the ribbon commands (shown in their hints), F5 to
// run the list on show again, Ctrl+F to the list's find box, and Alt+Left or the mouse's Back
// button to return from a report to the list it was opened from.

#include "frame/ViewKind.h"

#include <QKeySequence>
#include <QObject>
#include <QString>

#include <optional>

class QAction;

namespace qd::shell {

using frame::ViewKind;

class MainWindow;

class KeyboardCommands : public QObject {
    Q_OBJECT
public:
    /// Gives the ribbon commands of `main` their shortcuts and adds the window's own keys.
    /// Call once the ribbon is built; `main` owns the object.
    explicit KeyboardCommands(MainWindow& main);

    /// The shortcut of the ribbon command with this caption (empty when it has none).
    static QKeySequence shortcutFor(const QString& caption);
    /// The hint of a command followed by its shortcut: "Print (Ctrl+P)".
    static QString hintWithShortcut(const QString& hint, const QKeySequence& key);

    /// From a report back to the list it was opened from; false when there is none to go to.
    bool GoBack();
    /// Runs the query of the list on show again (F5); false when the view has none.
    bool RefreshCurrent();
    /// Puts the caret in the find box of the list on show (Ctrl+F); false without a grid.
    bool FocusFind();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* addWindowKey(const QString& name, const QKeySequence& key);

    MainWindow& m_main;
    /// The list on show when the report on show was opened.
    std::optional<ViewKind> m_cameFrom;
};

} // namespace qd::shell
