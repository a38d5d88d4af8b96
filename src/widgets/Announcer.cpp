/*
 * Speaks a text to screen readers through a hidden widget kept in each window that needs one. tell
 * finds or makes the widget, stores the text and sends two accessibility events; a reader then
 * asks AnnouncerAccessible, which gives the text as its name.
 */
#include "widgets/Announcer.h"

#include "widgets/Accessibility.h"

namespace {

const QString kObjectName = QStringLiteral("Announcer");

Announcer *announcerOf(const QWidget *within)
{
    const QWidget *window = within ? within->window() : nullptr;
    // Direct children only: a deeper search could find the announcer of a dialog that belongs to
    // this window.
    return window ? window->findChild<Announcer *>(kObjectName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

Announcer::Announcer(QWidget *window)
    : QWidget(window)
{
    setObjectName(kObjectName);
    setAttribute(Qt::WA_DontShowOnScreen);
    hide();
}

void Announcer::tell(QWidget *within, const QString &text)
{
    if (!within || text.isEmpty())
        return;
    Announcer *announcer = announcerOf(within);
    if (!announcer) {
        Accessibility::install();
        announcer = new Announcer(within->window());
    }
    // Stored before the events go out, since a reader may ask for the name on receiving them, and
    // stored without a reader too, so lastTold still answers.
    announcer->m_text = text;
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent named(announcer, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString Announcer::lastTold(const QWidget *within)
{
    const Announcer *announcer = announcerOf(within);
    return announcer ? announcer->m_text : QString();
}

AnnouncerAccessible::AnnouncerAccessible(Announcer *announcer)
    : QAccessibleWidget(announcer, QAccessible::Notification)
{
}

QString AnnouncerAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return static_cast<Announcer *>(widget())->text();
    return {};
}

QAccessible::State AnnouncerAccessible::state() const
{
    // Never drawn, but present while it speaks: a reader passes over a source it thinks hidden.
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = false;
    state.offscreen = false;
    return state;
}
