#pragma once

#include <QString>

// Type names and icon names of files, found by name (no file is read), cached
// per extension. Safe to call from any thread.
namespace FileTypes {

QString typeName(const QString &fileName, bool isFolder);
QString iconName(const QString &fileName, bool isFolder);
QString mimeName(const QString &fileName, bool isFolder);

// "12.3 KB"-style size text as the desktop shows it.
QString sizeText(qint64 bytes);

} // namespace FileTypes
