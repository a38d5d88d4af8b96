/*
 * The platform launcher is made on first use; after setInstance(nullptr) the next instance() makes
 * another.
 */
#include "core/system/Launcher.h"

Launcher *createPlatformLauncher(); // platform/linux

namespace {
Launcher *g_launcher = nullptr;
}

Launcher &Launcher::instance()
{
    if (!g_launcher)
        g_launcher = createPlatformLauncher();
    return *g_launcher;
}

void Launcher::setInstance(Launcher *launcher)
{
    g_launcher = launcher;
}
