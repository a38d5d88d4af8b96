#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// What the clipboard held at one moment, copied on the user-interface thread so a
// worker can paste from it without touching the clipboard itself.
struct ClipboardSnapshot
{
    QMap<QString, QByteArray> formats; // the file formats, by MIME type, as offered
    bool hasText = false;
    QString text;
    QByteArray bitmap; // a picture as the bytes of a BMP file; empty when there is none
};

// The system clipboard. Tests replace it; the widget layer installs the real one.
// Both calls belong to the user-interface thread.
class ClipboardStore
{
public:
    virtual ~ClipboardStore() = default;

    virtual ClipboardSnapshot snapshot() = 0;
    // Replaces the whole content with these formats plus plain text.
    virtual void setContents(const QMap<QString, QByteArray> &formats, const QString &text) = 0;

    static ClipboardStore &instance();
    // nullptr restores the in-memory store used before a window exists.
    static void setInstance(ClipboardStore *store);
};
