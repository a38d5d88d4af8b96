#include "core/system/UserPrompts.h"

#include <QDebug>

namespace {

// Before a window exists nothing can be asked; every question is declined.
class SilentPrompts final : public UserPrompts
{
public:
    Answer ask(const QString &text, const QString &, Buttons, Icon) override
    {
        qWarning().noquote() << text;
        return Answer::Cancel;
    }
    void beep() override { }
};

SilentPrompts g_silent;
UserPrompts *g_instance = &g_silent;

} // namespace

UserPrompts &UserPrompts::instance()
{
    return *g_instance;
}

void UserPrompts::setInstance(UserPrompts *prompts)
{
    g_instance = prompts ? prompts : &g_silent;
}
