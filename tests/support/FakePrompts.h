#pragma once

#include "core/system/UserPrompts.h"

#include <QStringList>
#include <deque>
#include <vector>

// Answers questions from a script and records everything asked.
class FakePrompts final : public UserPrompts
{
public:
    FakePrompts(); // installs itself as the process instance
    ~FakePrompts() override;

    Answer ask(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    void beep() override { ++m_beeps; }

    void answerNext(Answer answer) { m_script.push_back(answer); }

    // Password questions: each takes the next scripted answer (none left: cancelled).
    void askPasswordLater(const PasswordRequest &request, std::function<void(std::optional<PasswordAnswer>)> done,
        QWidget *owner) override;
    void answerPasswordNext(std::optional<PasswordAnswer> answer) { m_passwords.push_back(std::move(answer)); }
    std::vector<PasswordRequest> passwordRequests;
    // When set, password questions go there (a real dialog) instead of to the script.
    std::function<void(const PasswordRequest &, std::function<void(std::optional<PasswordAnswer>)>, QWidget *)>
        passwordsBy;
    // Questions with the system's choices: each takes the next scripted index (none left: -1).
    void chooseLater(
        const QString &text, const QStringList &choices, std::function<void(int)> done, QWidget *owner) override;
    void chooseNext(int choice) { m_choices.push_back(choice); }
    // Questions with choices wait for answerHeld, as a person who reads them first would.
    void holdChoices(bool hold) { m_holdChoices = hold; }
    bool answerHeld(int choice);
    std::vector<QStringList> choicesAsked;

    QStringList texts; // every text shown, in order
    QStringList captions;
    int beeps() const { return m_beeps; }
    void clear();

private:
    std::deque<Answer> m_script;
    std::deque<std::optional<PasswordAnswer>> m_passwords;
    std::deque<int> m_choices;
    std::deque<std::function<void(int)>> m_held;
    bool m_holdChoices = false;
    int m_beeps = 0;
};
