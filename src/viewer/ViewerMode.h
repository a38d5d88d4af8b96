#pragma once

#include <QByteArray>
#include <QString>

// The viewer's display modes, in the order of the preview window's tabs.
enum class ViewerMode { Text, Binary, Hex, Media, Web, Unicode };

// The mode a newly opened file is shown in: pictures, sound and video as media,
// web pages as web, text as text (UTF-16 as Unicode), anything else as binary.
// head is the start of the file.
ViewerMode chooseViewerMode(const QString &path, const QByteArray &head);
