/*
 * Presents a self-painted widget to assistive tools as a parent with one child interface per item.
 * Children are created when first asked for, registered with Qt and remembered by index in
 * m_items, so repeated queries give the same interface. Each child forwards its questions to the
 * panel's virtual methods with its index. Subclasses report changes through itemsChanged and
 * currentItemChanged, which drop surplus children and send events. A filter on the widget also
 * reports the current item whenever focus comes in.
 */
#include "widgets/ItemPanelAccessible.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>

// One painted item, known only by its panel and index. It has no QObject behind it, so its life is
// managed by the panel through the registered id. A tool may still hold it after the items shrank,
// which is why its answers check isValid first.
class ItemPanelAccessible::Item final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Children are made in the panel's const child method, yet actions need a panel that can be
    // changed; hence the cast.
    Item(const ItemPanelAccessible *panel, int index)
        : m_panel(const_cast<ItemPanelAccessible *>(panel))
        , m_index(index)
    {
    }

    // The panel is asked before the count, since counting items needs the widget to be there.
    bool isValid() const override { return m_panel->isValid() && m_index < m_panel->itemCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_panel->window(); }
    QAccessibleInterface *parent() const override { return m_panel; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override { return isValid() ? m_panel->itemText(m_index, t) : QString(); }
    void setText(QAccessible::Text, const QString &) override { }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect inViewport = m_panel->itemRect(m_index);
        if (inViewport.isEmpty())
            return {};
        QWidget *viewport = m_panel->viewport();
        // Item rectangles are relative to the viewport while accessibility wants screen positions;
        // only the corner is mapped and the size is kept.
        return QRect(viewport->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }
    QAccessible::Role role() const override { return isValid() ? m_panel->itemRole(m_index) : QAccessible::NoRole; }
    QAccessible::State state() const override
    {
        if (!isValid()) {
            QAccessible::State gone;
            gone.invalid = true;
            return gone;
        }
        return m_panel->itemState(m_index);
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Needed for the actions to be found at all: tools reach them through this cast, not
        // through the class's bases.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return isValid() ? m_panel->itemActions(m_index) : QStringList(); }
    QString localizedActionName(const QString &name) const override { return m_panel->itemActionName(name); }
    void doAction(const QString &name) override
    {
        // A name that the item does not offer at this moment is ignored, so doItemAction only gets
        // actions from its own list.
        if (isValid() && actionNames().contains(name))
            m_panel->doItemAction(m_index, name);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return isValid() ? m_panel->itemKeyBindings(m_index, name) : QStringList();
    }

private:
    ItemPanelAccessible *m_panel;
    int m_index;
};

namespace {

// The keyboard coming into the panel: after the panel's own focus event, which a reader says as
// the panel alone, the item it is on, so the reader says which one that is.
class FocusInTeller final : public QObject
{
public:
    explicit FocusInTeller(QWidget *panel)
        : QObject(panel)
    {
        panel->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // Queued so that it runs after the widget has handled the focus event. The filter is
            // the context object, so the call is dropped if the widget, its parent, is destroyed
            // first.
            QMetaObject::invokeMethod(
                this,
                [panel = static_cast<QWidget *>(watched)] {
                    // The cast yields null if the widget has no interface or one of another class,
                    // and then nothing is said.
                    if (auto *iface = dynamic_cast<ItemPanelAccessible *>(QAccessible::queryAccessibleInterface(panel)))
                        iface->currentItemChanged();
                },
                Qt::QueuedConnection);
        }
        // The event is only watched, and always goes on to the widget.
        return false;
    }
};

} // namespace

ItemPanelAccessible::ItemPanelAccessible(QWidget *widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
    // Owned by the widget as its child, so it needs no pointer here and lives as long as the
    // widget does.
    new FocusInTeller(widget);
}

ItemPanelAccessible::~ItemPanelAccessible()
{
    // Deleting by id removes the children from Qt's registry too, so none is left pointing at a
    // panel that is gone.
    for (QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
}

int ItemPanelAccessible::childCount() const
{
    return isValid() ? itemCount() : 0;
}

QAccessibleInterface *ItemPanelAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const auto found = m_items.constFind(index); found != m_items.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *item = new Item(this, index);
    // Registering hands the interface to Qt, which finds it again by the id kept here.
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

int ItemPanelAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    for (auto it = m_items.constBegin(); it != m_items.constEnd(); ++it) {
        // Compares identity and creates nothing: a child never handed out by this panel gives -1,
        // as does one whose index is now past the end.
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < childCount() ? it.key() : -1;
    }
    return -1;
}

QAccessibleInterface *ItemPanelAccessible::childAt(int x, int y) const
{
    const QPoint at = viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
        // An item that is not drawn has an empty rectangle, which holds no point. Where rectangles
        // overlap, the lower index wins.
        if (itemRect(i).contains(at))
            return child(i);
    }
    return nullptr;
}

QAccessibleInterface *ItemPanelAccessible::focusChild() const
{
    if (!widget()->hasFocus())
        return nullptr;
    // With no current item the index is -1, which child answers with null.
    return child(currentItem());
}

QString ItemPanelAccessible::itemActionName(const QString &action) const
{
    return QAccessibleWidget::localizedActionName(action);
}

QStringList ItemPanelAccessible::itemKeyBindings(int, const QString &) const
{
    return {};
}

void ItemPanelAccessible::itemsChanged()
{
    const int count = childCount();
    // When five items become three, children 3 and 4 are deleted while 0 to 2 stay and from now on
    // describe whatever items hold those indexes.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key() >= count) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    QAccessibleEvent event(widget(), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void ItemPanelAccessible::currentItemChanged()
{
    const int current = currentItem();
    // Silent without keyboard focus, as a focus event would otherwise draw a reader away from the
    // widget that really has it.
    if (current < 0 || !widget()->hasFocus())
        return;
    QAccessibleEvent event(widget(), QAccessible::Focus);
    // The event is sent for the widget with a child index, since the items have no object of their
    // own to send it for.
    event.setChild(current);
    QAccessible::updateAccessibility(&event);
}
