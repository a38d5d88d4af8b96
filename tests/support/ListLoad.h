#pragma once

#include "widgets/TShellListView.h"

#include <QTest>

// The list reads folders on a worker: rows are all there once this is true.
inline bool waitLoaded(const TShellListView &list, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return !list.isLoading(); }, timeoutMs);
}
