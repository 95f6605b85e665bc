#pragma once
// The command ribbon of the main window, built from plain Qt widgets: a quick-access bar, a row
// of tabs, and per tab a row of captioned groups of large buttons. Each button shows a QAction
// (icon, caption, hint) and follows the action's visibility and enabled state. Captions are
// never cut: a caption of several words is set on two lines, and when the window is too narrow
// for the captioned buttons of the tab on show they drop to icons alone (the caption stays in
// the hint).

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QHBoxLayout;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace qd::shell {

class CommandRibbon : public QWidget {
    Q_OBJECT
public:
    /// An empty ribbon; fill it with addTab/addGroup/addQuickAccess.
    explicit CommandRibbon(QWidget* parent = nullptr);

    /// Appends a tab and returns its index.
    int addTab(const QString& caption);

    /// Appends a group captioned `caption` to tab `tab`, with one large button per action in
    /// the given order. The actions stay owned by the caller and must outlive the ribbon.
    void addGroup(int tab, const QString& caption, const QList<QAction*>& actions);

    /// Appends a small button for `action` to the quick-access bar.
    void addQuickAccess(QAction* action);

    /// Shows tab `index` (out of range: ignored).
    void setCurrentTab(int index);
    /// Index of the tab on show (-1 when there are none).
    int currentTab() const;

    /// Captions of the tabs in order.
    QStringList tabCaptions() const;
    /// Captions of the groups of tab `tab` in order (empty for an unknown tab).
    QStringList groupCaptions(int tab) const;
    /// The actions of group `group` of tab `tab`, in order.
    QList<QAction*> groupActions(int tab, const QString& group) const;
    /// The actions of the quick-access bar, in order.
    QList<QAction*> quickAccessActions() const;
    /// The large button showing `action` (null when the action is not on a tab).
    QToolButton* buttonFor(const QAction* action) const;
    /// Whether the tab buttons show icons alone because their captions do not fit.
    bool isCompact() const { return m_compact; }

    /// A caption of several words split onto two lines as evenly as `widthOf` measures them
    /// ("Print Preview" -> "Print\nPreview"); a single word is returned unchanged.
    static QString twoLineCaption(const QString& caption,
                                  const std::function<int(const QString&)>& widthOf);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Group {
        int tab;
        QString caption;
        QList<QAction*> actions;
    };
    QToolButton* makeButton(QAction* action, bool large, QWidget* parent);
    void setCompact(bool compact);
    /// Chooses captioned or icon-only buttons for the width the ribbon has now.
    void fitButtons();

    QHBoxLayout* m_quickLayout;
    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    QList<Group> m_groups;
    QList<QAction*> m_quick;
    QList<QPair<const QAction*, QToolButton*>> m_buttons;
    bool m_compact = false;
};

} // namespace qd::shell
