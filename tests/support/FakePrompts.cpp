/*
 * Installs itself as the program's prompts while it lives and answers from queues the test has
 * filled. A plain question is answered on return, but password and choice callbacks run from the
 * event loop, so a test must let that loop run to see them.
 */
#include "FakePrompts.h"

#include <QTimer>

FakePrompts::FakePrompts()
{
    UserPrompts::setInstance(this);
}

FakePrompts::~FakePrompts()
{
    UserPrompts::setInstance(nullptr);
}

UserPrompts::Answer FakePrompts::ask(const QString &text, const QString &caption, Buttons buttons, Icon)
{
    texts << text;
    captions << caption;
    if (!m_script.empty()) {
        Answer a = m_script.front();
        m_script.pop_front();
        return a;
    }
    // Unscripted: the safe answer that changes nothing.
    return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

void FakePrompts::askPasswordLater(
    const PasswordRequest &request, std::function<void(std::optional<PasswordAnswer>)> done, QWidget *owner)
{
    passwordRequests.push_back(request);
    // The hook takes over the callback, and the queued passwords stay untouched.
    if (passwordsBy) {
        passwordsBy(request, std::move(done), owner);
        return;
    }
    // The answer is taken now rather than when the timer fires, so requests made back to back keep
    // the queue's order; with nothing queued, done gets an empty optional.
    std::optional<PasswordAnswer> answer;
    if (!m_passwords.empty()) {
        answer = m_passwords.front();
        m_passwords.pop_front();
    }
    // Answered as a dialog is: after the question has been put, from the event loop.
    QTimer::singleShot(0, [done = std::move(done), answer] { done(answer); });
}

void FakePrompts::chooseLater(const QString &text, const QStringList &choices, std::function<void(int)> done, QWidget *)
{
    texts << text;
    captions << QString();
    choicesAsked.push_back(choices);
    // A held choice uses up no scripted one; its callback waits for answerHeld().
    if (m_holdChoices) {
        m_held.push_back(std::move(done));
        return;
    }
    int choice = -1;
    if (!m_choices.empty()) {
        choice = m_choices.front();
        m_choices.pop_front();
    }
    QTimer::singleShot(0, [done = std::move(done), choice] { done(choice); });
}

// Held callbacks, the hold flag and passwordsBy survive this.
void FakePrompts::clear()
{
    texts.clear();
    captions.clear();
    m_script.clear();
    m_passwords.clear();
    m_choices.clear();
    passwordRequests.clear();
    choicesAsked.clear();
    m_beeps = 0;
}

bool FakePrompts::answerHeld(int choice)
{
    if (m_held.empty())
        return false;
    // Oldest first, and off the queue before it runs, so the callback may itself ask for another
    // choice.
    auto done = std::move(m_held.front());
    m_held.pop_front();
    done(choice);
    return true;
}
