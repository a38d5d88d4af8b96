/*
 * Serves as the UserPrompts instance for as long as it lives, noting texts and captions and taking
 * answers from a queue in order.
 */
#include "FakePrompts.h"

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

// Resets records and queued answers but stays installed as the instance.
void FakePrompts::clear()
{
    texts.clear();
    captions.clear();
    m_script.clear();
    m_beeps = 0;
}
