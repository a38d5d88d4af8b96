#pragma once

#include "widgets/TShellListView.h"

#include <QTest>
#include <gtest/gtest.h>

// The list reads folders on a worker: rows are all there once this is true.
inline bool waitLoaded(const TShellListView &list, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return !list.isLoading(); }, timeoutMs);
}

// Shows path in the list and waits for its rows.
inline ::testing::AssertionResult shownAndLoaded(TShellListView &list, const QString &path)
{
    QString error;
    if (!list.setRoot(path, &error))
        return ::testing::AssertionFailure() << error.toStdString();
    if (!waitLoaded(list))
        return ::testing::AssertionFailure() << "the rows of " << path.toStdString() << " never came";
    return ::testing::AssertionSuccess();
}

// The row of the item of that name (its last path part), or -1.
inline int rowNamed(const TShellListView &list, const QString &name)
{
    for (int i = 0; i < list.count(); ++i) {
        if (list.FolderAt(i)->ParsingName().section('/', -1) == name)
            return i;
    }
    return -1;
}
