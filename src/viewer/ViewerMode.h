#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The viewer's display modes. Rich text and plug-in views are never chosen
// here, but the preview window's tab rules know them.
enum class ViewerMode { vmodeText, vmodeBinary, vmodeHex, vmodeUnicode, vmodeRTF, vmodeMedia, vmodeWeb, vmodeWLX };

// The mode a newly opened file is shown in: pictures, sound and video as media,
// web pages as web, text as text (UTF-16 with a byte-order mark as Unicode),
// anything else as binary. head is the start of the file.
ViewerMode chooseViewerMode(const QString &path, QByteArrayView head);

// Few control characters and no NUL: what a text file starts with.
bool looksLikeText(QByteArrayView head);

// The preview's tabs: text, binary, hex, media, web.
ViewerMode viewerModeForTab(int tab);
// The tab that shows a mode; a mode without a tab of its own leaves current.
int tabForViewerMode(ViewerMode mode, int current);

// How the bytes of a text are read: the byte-order mark first, then UTF-8 when
// the start is valid UTF-8, then GB18030 when it is valid GB18030 Chinese, then
// the locale's legacy character set.
struct TextEncoding
{
    enum class Unit { Byte, Utf16LE, Utf16BE };
    QByteArray name;
    int bom = 0;
    Unit unit = Unit::Byte;
    bool operator==(const TextEncoding &) const = default;
};
TextEncoding detectTextEncoding(QByteArrayView head);

// The encodings the user can pick for the shown text, with their menu texts.
struct TextEncodingChoice
{
    QString label;
    TextEncoding encoding;
};
QList<TextEncodingChoice> textEncodingChoices();
// A picked encoding skips the file's byte-order mark when the mark is its own.
TextEncoding withMarkOf(TextEncoding chosen, QByteArrayView head);
