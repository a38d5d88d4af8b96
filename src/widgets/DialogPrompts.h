/*
 * Declares the message-box prompts: ask waits for its answer, the methods with a done callback
 * deliver it later.
 */
#pragma once

#include "core/system/UserPrompts.h"

#include <QPointer>
#include <QWidget>

// Questions as message boxes, parented to the main window of the program.
class DialogPrompts final : public UserPrompts
{
public:
    explicit DialogPrompts(QWidget *parent = nullptr);
    // Affects windows made from now on; open ones keep their parent.
    void setParent(QWidget *parent) { m_parent = parent; }

    Answer ask(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    void beep() override;
    void askLater(const QString &text, const QString &caption, Buttons buttons, Icon icon,
        std::function<void(Answer)> done, QWidget *owner) override;
    void askPasswordLater(const PasswordRequest &request, std::function<void(std::optional<PasswordAnswer>)> done,
        QWidget *owner) override;
    void chooseLater(
        const QString &text, const QStringList &choices, std::function<void(int)> done, QWidget *owner) override;

private:
    // Turns null when the widget is destroyed, and the active window then serves as parent.
    QPointer<QWidget> m_parent;
};
