/*
 * Plays the user's mouse and ribbon actions on real widgets. Each action first checks that its
 * target can be reached, and returns false without acting when it cannot. True means only that the
 * event was sent or the action triggered, not that the program reacted as wanted.
 */
#include "tests/support/UiActions.h"

#include "frame/ISessionCommands.h"
#include "platform/grid/GridModel.h"
#include "platform/grid/GridTreeView.h"
#include "platform/grid/GridView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QTest>

namespace qd::test {

QAbstractButton* UiActions::findButton(QWidget* root, const QString& name) {
    if (!root)
        return nullptr;
    const auto buttons = root->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        // The '&' that marks a shortcut letter is dropped from a copy of the caption, so "&Later"
        // is found as "Later". With several matches the first one found wins.
        if (b->objectName() == name || QString(b->text()).remove(QLatin1Char('&')) == name)
            return b;
    }
    return nullptr;
}

bool UiActions::clickButton(QWidget* root, const QString& name) {
    QAbstractButton* button = findButton(root, name);
    // isVisible() is also false when a parent is hidden, so a button in a window not yet shown is
    // not clicked.
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool UiActions::triggerCommand(frame::ISessionCommands& main, const QString& caption) {
    QAction* action = main.Command(caption);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

bool UiActions::doubleClickRow(platform::GridView& grid, int sourceRow) {
    grid.expandAll();
    // Lets the view handle events still pending from the expansion before positions are asked for.
    QCoreApplication::processEvents();
    QModelIndex index = grid.model()->indexOfSourceRow(sourceRow);
    if (!index.isValid())
        return false;
    // A person clicks a cell that is shown: the row's first visible column.
    platform::GridTreeView* tree = grid.treeView();
    for (int c = 0; c < grid.model()->columnCount(index.parent()); ++c) {
        if (!tree->isColumnHidden(c)) {
            index = index.siblingAtColumn(c);
            break;
        }
    }
    // The rectangle is relative to the viewport, so it is taken after scrolling; taken before, the
    // clicks could land on another row.
    tree->scrollTo(index);
    const QRect rect = tree->visualRect(index);
    if (!rect.isValid())
        return false;
    // A double-click arrives after a press of its own, as from a real mouse.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
}

} // namespace qd::test
