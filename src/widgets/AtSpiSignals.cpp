/*
 * Sends an AT-SPI state change of an accessible object straight over D-Bus. stateChanged uses the
 * connection Qt's bridge opened, builds the object's path from its accessibility id and names the
 * application as the sender, in a struct that QtDBus can marshal once it is registered.
 */
#include "widgets/AtSpiSignals.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

// The application an event comes from, as every event names it.
struct ApplicationReference
{
    QString service;
    QDBusObjectPath path;
};

} // namespace

Q_DECLARE_METATYPE(ApplicationReference)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const ApplicationReference &reference)
{
    // Written as one D-Bus struct of a string and an object path, signature (so); the reading
    // operator must keep the same order.
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ApplicationReference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

// The connection Qt's bridge opened to the accessibility bus, by the name it gave it.
QDBusConnection bus()
{
    return QDBusConnection(QStringLiteral("a11y"));
}

QString pathOf(QAccessibleInterface *object)
{
    return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(object));
}

} // namespace

namespace AtSpiSignals {

void stateChanged(QAccessibleInterface *object, const char *state, bool on)
{
    if (!QAccessible::isActive() || !object || !object->isValid())
        return;
    QDBusConnection connection = bus();
    // Without the bridge's connection there is nobody to tell, and the signal is dropped.
    if (!connection.isConnected())
        return;
    static const bool registered = [] {
        qDBusRegisterMetaType<ApplicationReference>();
        return true;
    }();
    Q_UNUSED(registered);
    QDBusMessage signal = QDBusMessage::createSignal(
        pathOf(object), QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    const ApplicationReference application { connection.baseService(),
        QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root")) };
    // In the event's order: state name, 1 for on or 0 for off, a second number left at 0, a
    // variant, the application. "checked" switched on gives checked, 1, 0, 0 and the reference.
    signal.setArguments({ QString::fromLatin1(state), on ? 1 : 0, 0, QVariant::fromValue(QDBusVariant(0)),
        QVariant::fromValue(application) });
    connection.send(signal);
}

} // namespace AtSpiSignals
