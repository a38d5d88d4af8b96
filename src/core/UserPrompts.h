#pragma once

#include <QString>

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

    void message(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::None); }
    // The application's general error display.
    void error(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::Error); }

    // The process-wide instance; the widget layer installs the dialog one.
    static UserPrompts &instance();
    static void setInstance(UserPrompts *prompts);
};
