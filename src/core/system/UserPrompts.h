#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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
    // thread once it is answered; an empty done for a message that only tells. Windows use a
    // window-modal box and no nested event loop; the default asks at once, which is what a
    // scripted stand-in wants.
    virtual void askLater(const QString &text, const QString &caption, Buttons buttons, Icon icon,
        std::function<void(Answer)> done, QWidget *owner = nullptr)
    {
        Q_UNUSED(owner);
        const Answer answer = ask(text, caption, buttons, icon);
        if (done)
            done(answer);
    }

    // What a volume or a remote place asks before it is mounted.
    struct PasswordRequest
    {
        QString message; // what is asked, in the program's words
        QString detail; // the system's own words, as it gave them
        QString user;
        QString domain;
        bool needsUser = false;
        bool needsDomain = false;
        bool needsPassword = true;
        bool anonymousAllowed = false;
        bool canRemember = false; // the desktop's keyring can keep it
    };
    enum class Remember { Never, ForSession, Always };
    struct PasswordAnswer
    {
        QString user;
        QString domain;
        QString password;
        Remember remember = Remember::Never;
        bool anonymous = false;
    };
    // Asks for a password without waiting; done(nothing) when the user cancels. The default cancels.
    virtual void askPasswordLater(const PasswordRequest &request,
        std::function<void(std::optional<PasswordAnswer>)> done, QWidget *owner = nullptr)
    {
        Q_UNUSED(request);
        Q_UNUSED(owner);
        done(std::nullopt);
    }
    // A question with the choices the system offers; done(index of the choice), -1 when none was
    // taken. The default takes the first of two as Yes, the second as No.
    virtual void chooseLater(
        const QString &text, const QStringList &choices, std::function<void(int)> done, QWidget *owner = nullptr)
    {
        if (choices.size() != 2) {
            done(-1);
            return;
        }
        askLater(
            text, QString(), Buttons::YesNo, Icon::Question,
            [done = std::move(done)](Answer a) { done(a == Answer::Yes     ? 0
                                                         : a == Answer::No ? 1
                                                                           : -1); }, owner);
    }

    void message(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::None); }
    // The application's general error display.
    void error(const QString &text) { ask(text, QString(), Buttons::Ok, Icon::Error); }

    // The process-wide instance; the widget layer installs the dialog one.
    static UserPrompts &instance();
    static void setInstance(UserPrompts *prompts);
};
