#pragma once

#include <QString>
#include <functional>

class QWidget;

// Every question and message the programs put to the user goes through here,
// so tests answer them with a script instead of a dialog.
class UserPrompts
{
public:
    enum class Answer { Ok, Yes, No, Cancel };
    enum class Buttons { Ok, YesNo, YesNoCancel, OkCancel };
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~UserPrompts() = default;

    // A message box; returns the button pressed (Cancel when it was closed).
    virtual Answer ask(const QString &text, const QString &caption, Buttons buttons, Icon icon) = 0;
    virtual void beep() = 0;
    // The same question without waiting for it: done(answer) runs on this (the user-interface)
    // thread once it is answered. Windows use a window-modal box and no nested event loop; the
    // default asks at once, which is what a scripted stand-in wants.
    virtual void askLater(const QString &text, const QString &caption, Buttons buttons, Icon icon,
        std::function<void(Answer)> done, QWidget *owner = nullptr)
    {
        Q_UNUSED(owner);
        done(ask(text, caption, buttons, icon));
    }

    void message(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::None); }
    // The application's general error display.
    void error(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::Error); }

    // The process-wide instance; the widget layer installs the dialog one.
    static UserPrompts &instance();
    static void setInstance(UserPrompts *prompts);
};
