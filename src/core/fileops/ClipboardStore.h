#pragma once

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>

// What the clipboard held at one moment, copied on the user-interface thread so a
// worker can paste from it without touching the clipboard itself.
struct ClipboardSnapshot
{
    QMap<QString, QByteArray> formats; // the file formats, by MIME type, as offered
    bool hasText = false;
    QString text;
    QByteArray bitmap; // a picture as the bytes of a BMP file; empty when there is none
    // Files dropped from another program take the paste's road: its messages then name the drop.
    bool dropped = false;
};

// What a put gives the clipboard: its formats and plain text, and for a cut the files its
// offer names (as they read back from it), for whoever marks them.
struct ClipboardContents
{
    QMap<QString, QByteArray> formats;
    QString text;
    QSet<QString> cutFiles;
};

// The system clipboard. Tests replace it; the widget layer installs the real one.
// Every call belongs to the user-interface thread.
class ClipboardStore
{
public:
    virtual ~ClipboardStore() = default;

    virtual ClipboardSnapshot snapshot() = 0;
    // Replaces the whole content with these formats plus plain text.
    virtual void setContents(const QMap<QString, QByteArray> &formats, const QString &text) = 0;

    // The store, once a put still being made has been taken: whatever uses the clipboard
    // next (a paste right after a copy) sees it.
    static ClipboardStore &instance();
    // nullptr restores the in-memory store used before a window exists.
    static void setInstance(ClipboardStore *store);
    // Replaces the content with what make returns, made on a worker; until then the
    // clipboard keeps what it had. beforeSet runs here just before the store takes it.
    // A put still being made is dropped, not waited for: this one replaces it.
    static void setContentsLater(
        std::function<ClipboardContents()> make, std::function<void(const ClipboardContents &)> beforeSet);
    // Whether a put is still being made (and the clipboard holds what it had before).
    static bool hasPendingContents();
    // Drops a put still being made, without waiting for it: a newer content replaces it.
    static void dropPendingContents();
};
