#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <QWidget>

// Tells a screen reader of a change away from the keyboard's focus (the folder a panel
// opened, a search's count, a typed path that names no folder): a notification of the
// window, never drawn, that readers speak as it shows.
class Announcer final : public QWidget
{
    Q_OBJECT
public:
    // Said in the window that holds within.
    static void tell(QWidget *within, const QString &text);
    // What the window's notification said last; empty when it said nothing.
    static QString lastTold(const QWidget *within);

    QString text() const { return m_text; }

private:
    explicit Announcer(QWidget *window);

    QString m_text;
};

// The notification as a screen reader reads it: its text is its name.
class AnnouncerAccessible final : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(Announcer *announcer);
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
};
