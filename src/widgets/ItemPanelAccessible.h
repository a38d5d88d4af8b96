#pragma once

#include <QAccessibleWidget>
#include <QHash>

// What a screen reader sees of a widget that paints its own buttons: the widget, and
// one accessible child per painted item with its name, description, state and actions.
// A subclass tells about the items; the children only ask it, by index, so they never
// hold on to an item that went away.
class ItemPanelAccessible : public QAccessibleWidget
{
public:
    ItemPanelAccessible(QWidget *widget, QAccessible::Role role);
    ~ItemPanelAccessible() override;

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

    // The items, in child order.
    virtual int itemCount() const = 0;
    virtual QAccessible::Role itemRole(int item) const = 0;
    virtual QString itemText(int item, QAccessible::Text text) const = 0;
    // In the widget's viewport; empty when the item is not drawn (a collapsed category).
    virtual QRect itemRect(int item) const = 0;
    virtual QAccessible::State itemState(int item) const = 0;
    virtual QStringList itemActions(int item) const = 0;
    virtual QString itemActionName(const QString &action) const;
    virtual void doItemAction(int item, const QString &action) = 0;
    virtual QStringList itemKeyBindings(int item, const QString &action) const;
    // The item the keyboard is on, or -1.
    virtual int currentItem() const = 0;
    virtual QWidget *viewport() const = 0;

    // To be called when the items changed: children past the end go, and listeners hear of it.
    void itemsChanged();
    // To be called when the keyboard moved to another item.
    void currentItemChanged();

private:
    class Item;
    mutable QHash<int, QAccessible::Id> m_items;
};
