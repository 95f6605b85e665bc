/*
 * Builds a ribbon from a quick-access row, a tab bar and a stack of pages. Tabs and pages are tied
 * together only by index: addTab() appends to both, and the tab bar's currentChanged signal
 * switches the stack. Call addTab() first and pass its result to addGroup(), which fills that page
 * with buttons for the given actions. Groups, buttons and quick actions are also recorded in
 * lists, and the query methods read those instead of walking the widgets.
 */
#include "shell/TRibbon.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qd::shell {

TRibbon::TRibbon(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("dxRibbonHolder"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* quickBar = new QWidget(this);
    quickBar->setObjectName(QStringLiteral("QuickAccessBar"));
    m_quickLayout = new QHBoxLayout(quickBar);
    m_quickLayout->setContentsMargins(4, 2, 4, 2);
    m_quickLayout->setSpacing(2);
    // The stretch pushes the buttons to the left; addQuickAccess() relies on it staying the last
    // item.
    m_quickLayout->addStretch(1);
    outer->addWidget(quickBar);

    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    outer->addWidget(m_tabs);

    m_pages = new QStackedWidget(this);
    m_pages->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(m_pages);

    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int TRibbon::addTab(const QString& caption) {
    auto* page = new QWidget(m_pages);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(4);
    layout->addStretch(1);
    // The page goes in before its tab, so when the first tab becomes current and the signal fires,
    // index 0 already has a page.
    m_pages->addWidget(page);
    return m_tabs->addTab(caption);
}

QToolButton* TRibbon::makeButton(QAction* action, bool large, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    if (large) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(64);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
    }
    // Sets the starting state; the connection below reports only later changes, and it ends with
    // the button, its context object.
    button->setVisible(action->isVisible());
    // A tool button follows its action's text, icon and enabled state by itself, but not its
    // visibility; hidden commands ("Batch Email", "Switch Policy") must hide their buttons.
    connect(action, &QAction::visibleChanged, button,
            [button, action] { button->setVisible(action->isVisible()); });
    return button;
}

void TRibbon::addGroup(int tab, const QString& caption, const QList<QAction*>& actions) {
    auto* page = m_pages->widget(tab);
    // An index without a page adds nothing and records no group.
    if (!page)
        return;
    // The unchecked cast holds because addTab() gives each page a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(page->layout());

    auto* group = new QFrame(page);
    group->setObjectName(caption);
    group->setFrameShape(QFrame::NoFrame);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QAction* action : actions) {
        QToolButton* button = makeButton(action, true, group);
        row->addWidget(button);
        m_buttons.append({action, button});
    }
    column->addLayout(row);
    auto* label = new QLabel(caption, group);
    label->setAlignment(Qt::AlignHCenter);
    label->setEnabled(false); // drawn in the muted text colour like a group caption
    column->addWidget(label);

    // Groups are separated by a thin vertical line; the stretch stays last.
    const int insertAt = layout->count() - 1;
    // On an empty page only the stretch is there, so insertAt is 0 and no line is drawn. With one
    // group it is 1, and the line goes between that group and the stretch.
    if (insertAt > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(insertAt, line);
    }
    // The count is read again because the line may have moved the stretch along by one.
    layout->insertWidget(layout->count() - 1, group);
    m_groups.append({tab, caption, actions});
}

void TRibbon::addQuickAccess(QAction* action) {
    // This button is not entered in m_buttons, so buttonFor() finds group buttons only.
    QToolButton* button = makeButton(action, false, this);
    m_quickLayout->insertWidget(m_quickLayout->count() - 1, button);
    m_quick.append(action);
}

void TRibbon::setCurrentTab(int index) {
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

int TRibbon::currentTab() const {
    return m_tabs->currentIndex();
}

QStringList TRibbon::tabCaptions() const {
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        out << m_tabs->tabText(i);
    return out;
}

QStringList TRibbon::groupCaptions(int tab) const {
    QStringList out;
    for (const Group& g : m_groups) {
        if (g.tab == tab)
            out << g.caption;
    }
    return out;
}

QList<QAction*> TRibbon::groupActions(int tab, const QString& group) const {
    for (const Group& g : m_groups) {
        // If two groups on a tab share a caption, the first one added wins.
        if (g.tab == tab && g.caption == group)
            return g.actions;
    }
    return {};
}

QList<QAction*> TRibbon::quickAccessActions() const {
    return m_quick;
}

QToolButton* TRibbon::buttonFor(const QAction* action) const {
    for (const auto& entry : m_buttons) {
        // An action placed in several groups yields its earliest button.
        if (entry.first == action)
            return entry.second;
    }
    return nullptr;
}

} // namespace qd::shell
