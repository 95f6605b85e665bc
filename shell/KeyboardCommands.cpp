/*
 * Adds keyboard shortcuts and the mouse back button to the main window. Print and Print Preview
 * get keys on their existing ribbon actions, while Refresh, Find and Back are new actions on the
 * window itself. The event filter notes in m_cameFrom which list was on show when a report is
 * opened, and GoBack uses that note to return to it.
 */
#include "shell/KeyboardCommands.h"

#include "frame/DockedView.h"
#include "frame/UserMessage.h"
#include "shell/CommandRibbon.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>

namespace qd::shell {

using frame::DockedView;

namespace {

// These two kinds are what Back leaves from; the event filter never remembers them as a place to
// return to.
bool isReport(ViewKind kind) {
    return kind == ViewKind::Html || kind == ViewKind::Pdf;
}

} // namespace

KeyboardCommands::KeyboardCommands(MainWindow& main)
    : QObject(&main)
    , m_main(main) {
    setObjectName(QStringLiteral("KeyboardCommands"));
    for (const QString& caption : {QStringLiteral("Print"), QStringLiteral("Print Preview")}) {
        QAction* action = main.Command(caption);
        const QKeySequence key = shortcutFor(caption);
        if (!action || key.isEmpty())
            continue;
        action->setShortcut(key);
        // The ribbon is the commands' home: their keys work while it is on show (after login),
        // whichever of its tabs is in front.
        if (main.Ribbon())
            main.Ribbon()->addAction(action);
        // Extends the present hint, so "Print" becomes "Print (Ctrl+P)" where the platform writes
        // the key that way. The status tip is copied afterwards to carry the key as well.
        action->setToolTip(hintWithShortcut(action->toolTip(), key));
        action->setStatusTip(action->toolTip());
    }
    connect(addWindowKey(QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5)), &QAction::triggered,
            this, [this] { RefreshCurrent(); });
    connect(addWindowKey(QStringLiteral("Find"), QKeySequence(Qt::CTRL | Qt::Key_F)),
            &QAction::triggered, this, [this] { FocusFind(); });
    connect(addWindowKey(QStringLiteral("Back"), QKeySequence(Qt::ALT | Qt::Key_Left)),
            &QAction::triggered, this, [this] { GoBack(); });
    main.installEventFilter(this);
    // Mouse events go to the child widget under the pointer, so the filter sits on the application
    // to see them all.
    qApp->installEventFilter(this);
}

QKeySequence KeyboardCommands::shortcutFor(const QString& caption) {
    if (caption == QLatin1String("Print"))
        return QKeySequence(Qt::CTRL | Qt::Key_P);
    if (caption == QLatin1String("Print Preview"))
        return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    return {};
}

QString KeyboardCommands::hintWithShortcut(const QString& hint, const QKeySequence& key) {
    if (key.isEmpty())
        return hint;
    return hint + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + QLatin1Char(')');
}

QAction* KeyboardCommands::addWindowKey(const QString& name, const QKeySequence& key) {
    auto* action = new QAction(name, this);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // A window shortcut works only while its action belongs to a widget of that window; being a
    // child of this object is not enough.
    m_main.addAction(action);
    return action;
}

bool KeyboardCommands::GoBack() {
    ViewKind current;
    // The order matters: `current` is read only after KindOf has filled it, and m_cameFrom only
    // after it is known to hold a value. The last test covers a list that no longer exists.
    if (m_main.CommandsBlocked() || !m_cameFrom || !m_main.KindOf(m_main.CurrentView(), &current) ||
        !isReport(current) || !m_main.View(*m_cameFrom))
        return false;
    return m_main.ShowKeptView(*m_cameFrom);
}

bool KeyboardCommands::RefreshCurrent() {
    // The cast gives null both when there is no current view and when it is not a DockedView.
    auto* view = dynamic_cast<DockedView*>(m_main.CurrentView());
    if (!view || m_main.CommandsBlocked())
        return false;
    view->ReloadData();
    return true;
}

bool KeyboardCommands::FocusFind() {
    QWidget* current = m_main.CurrentView();
    if (!current)
        return false;
    // The grid lives in a library of its own; it is reached by its class name and slot.
    for (QWidget* w : current->findChildren<QWidget*>()) {
        // Grids hidden inside the view, such as those on a tab page at the back, are skipped. The
        // first visible one decides the result. Class and slot are matched as text at run time, so
        // renaming either still compiles but stops Find from working.
        if (w->inherits("qd::platform::GridView") && w->isVisibleTo(current))
            return QMetaObject::invokeMethod(w, "focusFindBox");
    }
    return false;
}

bool KeyboardCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_main && event->type() == QEvent::Type(frame::UM_OPEN_REPORT)) {
        // Seen before the main window hides the list for the report.
        ViewKind kind;
        // A kept list is remembered. When a report is on show the note stays as it is, so list,
        // report, second report and then Back leads to the list. Any other view, or none, clears
        // the note.
        if (m_main.KindOf(m_main.CurrentView(), &kind) && !isReport(kind) &&
            ViewKinds::isKept(kind))
            m_cameFrom = kind;
        else if (!m_main.KindOf(m_main.CurrentView(), &kind) || !isReport(kind))
            m_cameFrom.reset();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The application filter also sees objects that are not widgets, for which this cast gives
        // null.
        auto* widget = qobject_cast<QWidget*>(watched);
        // GoBack is tested last because it switches the view. The release is swallowed only when
        // that worked; otherwise it travels on as usual.
        if (mouse->button() == Qt::BackButton && widget && widget->window() == &m_main && GoBack())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qd::shell
