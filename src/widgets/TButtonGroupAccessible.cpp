/*
 * Presents the bar's painted buttons to assistive tools as the items of a tool bar, since they are
 * not widgets of their own. Names, places and states are read from the TButtonGroup on each
 * request, and nothing is cached here. The bar's signals report changes, and actions go back to it
 * as queued calls that take the same paths as its keys.
 */
#include "widgets/TButtonGroupAccessible.h"

#include "core/namespace/NameDisplay.h"
#include "widgets/TButtonGroup.h"

#include <QMetaObject>

TButtonGroupAccessible::TButtonGroupAccessible(TButtonGroup *bar)
    : ItemPanelAccessible(bar, QAccessible::ToolBar)
{
    QObject::connect(bar, &TButtonGroup::itemsChanged, bar, [this] { itemsChanged(); });
    QObject::connect(bar, &TButtonGroup::currentChanged, bar, [this] { currentItemChanged(); });
}

// The fixed identifier of the action, compared in the methods below; itemActionName() supplies the
// text for the user.
QString TButtonGroupAccessible::removeAction()
{
    return QStringLiteral("Remove");
}

TButtonGroup *TButtonGroupAccessible::bar() const
{
    // The cast holds because the constructor accepts nothing but a TButtonGroup.
    return static_cast<TButtonGroup *>(widget());
}

QWidget *TButtonGroupAccessible::viewport() const
{
    return bar()->viewport();
}

QString TButtonGroupAccessible::text(QAccessible::Text t) const
{
    // A name set on the widget by the program takes precedence over this default.
    if (t == QAccessible::Name && bar()->accessibleName().isEmpty())
        return QStringLiteral("快速启动栏");
    return ItemPanelAccessible::text(t);
}

int TButtonGroupAccessible::itemCount() const
{
    return bar()->count();
}

QAccessible::Role TButtonGroupAccessible::itemRole(int) const
{
    return QAccessible::Button;
}

QString TButtonGroupAccessible::itemText(int item, QAccessible::Text text) const
{
    switch (text) {
    case QAccessible::Name:
        return bar()->shownName(item);
    case QAccessible::Description:
        // The full path tells apart buttons whose files share a name.
        return NameDisplay::shown(bar()->caption(item));
    default:
        return {};
    }
}

QRect TButtonGroupAccessible::itemRect(int item) const
{
    return bar()->buttonRect(item);
}

QAccessible::State TButtonGroupAccessible::itemState(int item) const
{
    QAccessible::State state;
    state.focusable = true;
    state.focused = bar()->hasFocus() && bar()->currentIndex() == item;
    // Both rectangles are in viewport coordinates; a button that is even partly visible counts as
    // on screen.
    state.offscreen = !viewport()->rect().intersects(itemRect(item));
    return state;
}

QStringList TButtonGroupAccessible::itemActions(int) const
{
    return { pressAction(), removeAction() };
}

QString TButtonGroupAccessible::itemActionName(const QString &action) const
{
    if (action == removeAction())
        return QStringLiteral("移除");
    return ItemPanelAccessible::itemActionName(action);
}

void TButtonGroupAccessible::doItemAction(int item, const QString &action)
{
    // The bar is the context of both queued calls, so they are dropped if it is destroyed first.
    // The item number is fixed now but used later, when the list may have changed.
    TButtonGroup *group = bar();
    // The question of a removal waits until the screen reader's call has returned.
    if (action == pressAction())
        QMetaObject::invokeMethod(
            group, [group, item] { emit group->buttonClicked(item); }, Qt::QueuedConnection);
    else if (action == removeAction())
        QMetaObject::invokeMethod(
            group, [group, item] { group->askToRemove(item); }, Qt::QueuedConnection);
}

// Must agree with TButtonGroup::keyPressEvent(), which handles these keys; Enter and Space press a
// button too, but only Return is reported.
QStringList TButtonGroupAccessible::itemKeyBindings(int, const QString &action) const
{
    if (action == pressAction())
        return { QStringLiteral("Return") };
    if (action == removeAction())
        return { QStringLiteral("Delete") };
    return {};
}

int TButtonGroupAccessible::currentItem() const
{
    return bar()->currentIndex();
}
