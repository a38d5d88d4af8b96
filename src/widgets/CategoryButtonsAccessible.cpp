/*
 * Answers a screen reader's questions about the panel from its live state and turns the panel's
 * signals into accessibility events. Item numbers run one ahead of button indexes: item 0 is the
 * caption row and item n is button n - 1, so each method shifts the number before it asks the
 * panel. Actions go back through the panel's public methods, so a reader's toggle or press takes
 * the same path as the user's.
 */
#include "widgets/CategoryButtonsAccessible.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellFolder.h"
#include "widgets/AtSpiSignals.h"
#include "widgets/CategoryButtons.h"

#include <QHash>
#include <QMetaObject>

#include <memory>

namespace {

// Asked each time a reader reads the panel; the name of a virtual folder never changes.
QString virtualFolderName(const QString &target)
{
    // Keeps every answer for the life of the process, empty ones included, so a target that yields
    // no item is not looked up again.
    static QHash<QString, QString> names;
    if (const auto found = names.constFind(target); found != names.constEnd())
        return *found;
    QString error;
    // The item is needed only for its name and is freed on return.
    std::unique_ptr<TShellFolder> item(MakeRootItem(target, &error));
    return names[target] = item ? item->ShownName() : QString();
}

} // namespace

// The panel is also the context object of each connection, so the connections end when it is
// destroyed.
CategoryButtonsAccessible::CategoryButtonsAccessible(CategoryButtons *panel)
    : ItemPanelAccessible(panel, QAccessible::Grouping)
{
    QObject::connect(panel, &CategoryButtons::buttonsChanged, panel, [this] { itemsChanged(); });
    QObject::connect(panel, &CategoryButtons::currentChanged, panel, [this] { currentItemChanged(); });
    QObject::connect(panel, &CategoryButtons::collapsedChanged, panel, [this](bool collapsed) {
        // In a state change event the set bits name the states that changed, not their new values;
        // expanded and collapsed always flip together, so both are set.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this->panel(), changed);
        // The change belongs to the caption row, child 0, and not to the panel as a whole.
        event.setChild(0);
        QAccessible::updateAccessibility(&event);
        // Qt's bridge passes neither state on; a reader says "expanded" or "collapsed" on these.
        AtSpiSignals::stateChanged(child(0), "expanded", !collapsed);
        AtSpiSignals::stateChanged(child(0), "collapsed", collapsed);
    });
}

// The cast holds because the constructor accepts nothing but a CategoryButtons.
CategoryButtons *CategoryButtonsAccessible::panel() const
{
    return static_cast<CategoryButtons *>(widget());
}

QWidget *CategoryButtonsAccessible::viewport() const
{
    return panel()->viewport();
}

QString CategoryButtonsAccessible::text(QAccessible::Text t) const
{
    // An accessible name set on the widget wins over the category's caption.
    if (t == QAccessible::Name && panel()->accessibleName().isEmpty())
        return panel()->categoryCaption();
    return ItemPanelAccessible::text(t);
}

// At least 1, even for an empty panel. Buttons of a collapsed category still count, so item
// numbers do not shift when it closes; itemState() marks them invisible.
int CategoryButtonsAccessible::itemCount() const
{
    return 1 + panel()->count();
}

QAccessible::Role CategoryButtonsAccessible::itemRole(int) const
{
    return QAccessible::Button;
}

QString CategoryButtonsAccessible::itemText(int item, QAccessible::Text text) const
{
    if (item == 0)
        return text == QAccessible::Name ? panel()->categoryCaption() : QString();
    // button() does not check its index, so item must lie between 1 and itemCount() - 1 here.
    const CategoryButtons::Button &button = panel()->button(item - 1);
    switch (text) {
    case QAccessible::Name:
        return button.caption;
    case QAccessible::Description: {
        // Where the button leads, when that says more than its caption: a virtual folder by
        // its own name, so the two 网上邻居 (the network, the folder of its mounts) differ.
        const QString where
            = ClassIds::isVirtual(button.target) ? virtualFolderName(button.target) : NameDisplay::shown(button.target);
        // A description equal to the name would only be read out twice, so it is left empty.
        return where == button.caption ? QString() : where;
    }
    default:
        return {};
    }
}

// In viewport coordinates, and empty for a button of a collapsed category.
QRect CategoryButtonsAccessible::itemRect(int item) const
{
    return item == 0 ? panel()->categoryRect() : panel()->buttonRect(item - 1);
}

QAccessible::State CategoryButtonsAccessible::itemState(int item) const
{
    QAccessible::State state;
    state.focusable = true;
    // At most one item is focused, and none while the panel itself lacks the focus.
    state.focused = panel()->hasFocus() && currentItem() == item;
    if (item == 0) {
        state.expandable = true;
        state.expanded = !panel()->isCollapsed();
        state.collapsed = panel()->isCollapsed();
        return state;
    }
    state.invisible = panel()->isCollapsed();
    // Offscreen means scrolled out of view in an open category; a button hidden by the collapse is
    // reported as invisible instead, never as both.
    state.offscreen = !panel()->isCollapsed() && !viewport()->rect().intersects(itemRect(item));
    state.selectable = true;
    state.selected = panel()->selectedIndex() == item - 1;
    return state;
}

QStringList CategoryButtonsAccessible::itemActions(int item) const
{
    if (item == 0)
        return { toggleAction() };
    return { pressAction() };
}

void CategoryButtonsAccessible::doItemAction(int item, const QString &action)
{
    // The caption row has a single action, so its name is not compared. The toggle runs at once,
    // unlike a button's press.
    if (item == 0) {
        panel()->setCollapsed(!panel()->isCollapsed());
        return;
    }
    // The button's command runs once the screen reader's call has returned: it may ask a question.
    if (action == pressAction()) {
        // The queued call carries the index, not the button, and pressButton() checks it again
        // when it runs. With the panel as receiver, the call is dropped if the panel is destroyed
        // first.
        CategoryButtons *target = panel();
        const int index = item - 1;
        QMetaObject::invokeMethod(
            target, [target, index] { target->pressButton(index); }, Qt::QueuedConnection);
    }
}

QStringList CategoryButtonsAccessible::itemKeyBindings(int item, const QString &action) const
{
    // Return does both jobs in the panel's keyPressEvent(): it clicks the selected button or, on
    // the caption row, toggles the category.
    if (action == pressAction() || (item == 0 && action == toggleAction()))
        return { QStringLiteral("Return") };
    return {};
}

int CategoryButtonsAccessible::currentItem() const
{
    // The panel's -1 for the caption row becomes item 0, and button 2 becomes item 3.
    return panel()->currentIndex() + 1;
}
