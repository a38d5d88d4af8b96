#pragma once

#include "core/system/UserPrompts.h"

#include <QStringList>
#include <deque>

// Answers questions from a script and records everything asked.
class FakePrompts final : public UserPrompts
{
public:
    FakePrompts(); // installs itself as the process instance
    ~FakePrompts() override;

    Answer ask(const QString &text, const QString &caption, Buttons buttons, Icon icon) override;
    void beep() override { ++m_beeps; }

    void answerNext(Answer answer) { m_script.push_back(answer); }

    QStringList texts; // every text shown, in order
    QStringList captions;
    int beeps() const { return m_beeps; }
    void clear();

private:
    std::deque<Answer> m_script;
    int m_beeps = 0;
};
