#pragma once

#include <QString>

class QWidget;

class TShellListView;

// The path list of the file list's selected rows, in row order.
QString SelectedPathList(const TShellListView *list);

// Opens the properties window of a path and returns at once (it says so when the item is gone);
// nothing for a virtual folder.
void ShowProperties(const QString &path, QWidget *owner = nullptr);
