#pragma once

#include <QString>

// The process-wide icon list: an index names an icon theme name; index 0 is the empty
// name. FileIcons (widgets) draws the icons.
namespace SystemImageList {
int indexOf(const QString &iconName);
QString nameAt(int index);
int count();
}
