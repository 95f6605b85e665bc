/*
 * Shows actions as buttons under tabs and switches those buttons between captioned and icon-only
 * style to suit the width. Tabs and pages are two parallel lists joined by index: addTab appends
 * to both, and a tab change brings up the page with the same number. addGroup needs an existing
 * tab and records its actions in m_groups and their buttons in m_buttons. fitButtons measures from
 * these two lists after a resize, a tab change or a change of an action's visibility.
 */
#include "shell/CommandRibbon.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qd::shell {

CommandRibbon::CommandRibbon(QWidget* parent)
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
    // The stretch keeps the buttons to the left. addQuickAccess inserts in front of it, so it has
    // to remain the last item.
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
    // The compact state is one flag for the whole ribbon, while the width needed differs per tab,
    // so each tab change measures again.
    connect(m_tabs, &QTabBar::currentChanged, this, [this] { fitButtons(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The window may be narrower than the captioned buttons; they then drop to icons alone
    // (fitButtons) instead of holding the window wide or being squeezed until captions cut.
    m_pages->setMinimumWidth(120);
}

QString CommandRibbon::twoLineCaption(const QString& caption,
                                      const std::function<int(const QString&)>& widthOf) {
    const QStringList words = caption.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return caption;
    QString best;
    int bestWidth = -1;
    // Tries each break between words and keeps the one whose wider line is narrowest. Counting one
    // unit per character, "Location Plant Lists" gives 11 for "Location" over "Plant Lists" and 14
    // for "Location Plant" over "Lists", so the first wins. On a tie the earlier break stays,
    // because the comparison is strict.
    for (int i = 1; i < words.size(); ++i) {
        const QString first = words.mid(0, i).join(QLatin1Char(' '));
        const QString second = words.mid(i).join(QLatin1Char(' '));
        const int w = std::max(widthOf(first), widthOf(second));
        if (bestWidth < 0 || w < bestWidth) {
            bestWidth = w;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

void CommandRibbon::setCompact(bool compact) {
    m_compact = compact;
    // Covers the large buttons of all tabs, not just the one in front. Quick-access buttons are
    // not in m_buttons and keep their small icon style.
    for (const auto& entry : m_buttons) {
        entry.second->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly
                                                 : Qt::ToolButtonTextUnderIcon);
        // The 64 pixel minimum has to go in compact mode, or icon-only buttons could not become
        // narrower than that.
        entry.second->setMinimumWidth(compact ? 0 : 64);
    }
}

void CommandRibbon::fitButtons() {
    const int tab = m_tabs->currentIndex();
    if (tab < 0)
        return;
    // The size hints depend on the button style, so captions are restored before measuring.
    // Without this a compact ribbon would measure bare icons and return to captions at the wrong
    // width.
    if (m_compact)
        setCompact(false);
    // The width the captioned buttons of this tab ask for, summed from the buttons themselves
    // (the layouts' cached hints lag behind a change of button style).
    const QFontMetrics fm(font());
    const int separator = 4 + 3 + 4; // spacing, line, spacing
    int need = 4 + 4;                // page margins
    int shown = 0;
    for (const Group& g : m_groups) {
        if (g.tab != tab)
            continue;
        int row = 0;
        for (QAction* action : g.actions) {
            const QToolButton* button = buttonFor(action);
            if (button && action->isVisible())
                row += std::max(button->sizeHint().width(), button->minimumWidth());
        }
        // A group is as wide as its buttons or its caption, whichever is more, plus 4 for its side
        // margins; each group after the first adds 11 for the separator. Two groups with button
        // rows of 192 and 64 and shorter captions need 8 + 196 + 79 = 283 pixels.
        need += std::max(row, fm.horizontalAdvance(g.caption)) + 4 + (shown > 0 ? separator : 0);
        ++shown;
    }
    if (need > m_pages->contentsRect().width())
        setCompact(true);
}

void CommandRibbon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitButtons();
}

int CommandRibbon::addTab(const QString& caption) {
    auto* page = new QWidget(m_pages);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 2);
    layout->setSpacing(4);
    layout->addStretch(1);
    // The page goes in before the tab because QTabBar emits currentChanged for its first tab, and
    // the page must already be there to be selected. Both calls append, which keeps the two
    // indexes equal.
    m_pages->addWidget(page);
    return m_tabs->addTab(caption);
}

QToolButton* CommandRibbon::makeButton(QAction* action, bool large, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    if (large) {
        // Captions of several words go on two lines; the button's own text follows the
        // action's icon text, so the break is set there (menus keep using the plain text).
        if (!action->iconText().contains(QLatin1Char('\n'))) {
            const QFontMetrics fm(button->font());
            action->setIconText(twoLineCaption(
                action->iconText(), [&fm](const QString& s) { return fm.horizontalAdvance(s); }));
        }
        button->setToolButtonStyle(m_compact ? Qt::ToolButtonIconOnly
                                             : Qt::ToolButtonTextUnderIcon);
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(m_compact ? 0 : 64);
    } else {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(QSize(16, 16));
    }
    button->setVisible(action->isVisible());
    // A tool button follows its action's text, icon and enabled state by itself, but not its
    // visibility; hidden commands ("Batch Email", "Switch Policy") must hide their buttons.
    connect(action, &QAction::visibleChanged, button, [this, button, action] {
        button->setVisible(action->isVisible());
        fitButtons();
    });
    return button;
}

void CommandRibbon::addGroup(int tab, const QString& caption, const QList<QAction*>& actions) {
    auto* page = m_pages->widget(tab);
    if (!page)
        return;
    // The cast relies on addTab, which gives each page a QHBoxLayout ending in a stretch.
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
    // With only the stretch present the index is 0 and no line is drawn. For the second group it
    // is 1: the line goes to 1, the group to 2 and the stretch moves to 3.
    if (insertAt > 0) {
        auto* line = new QFrame(page);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        layout->insertWidget(insertAt, line);
    }
    layout->insertWidget(layout->count() - 1, group);
    // This record is what fitButtons and the group queries read; the layout itself is not
    // searched.
    m_groups.append({tab, caption, actions});
}

void CommandRibbon::addQuickAccess(QAction* action) {
    QToolButton* button = makeButton(action, false, this);
    // Inserts before the closing stretch, so the buttons line up in the order they were added.
    m_quickLayout->insertWidget(m_quickLayout->count() - 1, button);
    m_quick.append(action);
}

void CommandRibbon::setCurrentTab(int index) {
    // Page and button style follow through currentChanged, which QTabBar emits only when the index
    // really changes.
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

int CommandRibbon::currentTab() const {
    return m_tabs->currentIndex();
}

QStringList CommandRibbon::tabCaptions() const {
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        out << m_tabs->tabText(i);
    return out;
}

QStringList CommandRibbon::groupCaptions(int tab) const {
    QStringList out;
    for (const Group& g : m_groups) {
        if (g.tab == tab)
            out << g.caption;
    }
    return out;
}

QList<QAction*> CommandRibbon::groupActions(int tab, const QString& group) const {
    // The first match wins, so a second group with the same caption on the same tab would not be
    // found. No match gives an empty list.
    for (const Group& g : m_groups) {
        if (g.tab == tab && g.caption == group)
            return g.actions;
    }
    return {};
}

QList<QAction*> CommandRibbon::quickAccessActions() const {
    return m_quick;
}

QToolButton* CommandRibbon::buttonFor(const QAction* action) const {
    // An action placed in several groups yields the button that was added first.
    for (const auto& entry : m_buttons) {
        if (entry.first == action)
            return entry.second;
    }
    return nullptr;
}

} // namespace qd::shell
