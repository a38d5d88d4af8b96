#pragma once

#include <QApplication>
#include <QWidget>

#include <vector>

// The top-level windows of type T on screen, in the application's order.
template <typename T> std::vector<T *> openWindows()
{
    std::vector<T *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w); t && t->isVisible())
            found.push_back(t);
    return found;
}

// The last of them, or null while none shows.
template <typename T> T *shownWindow()
{
    const std::vector<T *> open = openWindows<T>();
    return open.empty() ? nullptr : open.back();
}
