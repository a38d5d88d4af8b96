#pragma once

#include "core/fileops/ClipboardStore.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/PathList.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// Files on the clipboard in the formats every Linux file manager reads and writes, and the
// paste of whatever the clipboard holds (files, text, a picture) into a folder.
namespace ClipboardFiles {

inline const QString uriListFormat = QStringLiteral("text/uri-list");
inline const QString gnomeFormat = QStringLiteral("x-special/gnome-copied-files");
inline const QString kdeCutFormat = QStringLiteral("application/x-kde-cutselection");

enum class Transfer { Copy, Cut };

// The formats for a path list: a URI list, the "copy"/"cut" list and the cut mark.
QMap<QString, QByteArray> formatsFor(const QStringList &paths, Transfer transfer);
// The paths as plain text, one a line, each as the file list shows it (NameDisplay): the
// formats carry the names' own bytes, the text what a person reads.
QString textFor(const QStringList &paths);
// All a put of these paths gives the clipboard: the formats, the text and, for a cut, its files.
ClipboardContents contentsFor(const NativePathList &paths, Transfer transfer);

// What a snapshot offers of files. Only absolute local file URIs are taken ("file:///…",
// "file://localhost/…", "file:/…"); an entry with a NUL, a relative path, another host, a query or
// a fragment is refused, so an offer can never reach a file it does not name.
struct FileOffer
{
    bool present = false; // the snapshot offers files at all
    Transfer transfer = Transfer::Copy;
    QStringList paths; // exact, as FileName reads them
    QStringList refused; // the entries as they were offered
};
FileOffer offerIn(const ClipboardSnapshot &snapshot);
// What the user is told of the entries an offer refused; empty when it refused none.
QString refusedMessage(const FileOffer &offer, bool dropped);
// Files dropped from another program as the paste of a snapshot: the drop's URI list, cut or copied.
ClipboardSnapshot droppedFiles(const QByteArray &uriList, Transfer transfer);
// Whether the snapshot offers files at all, without reading its entries (menus ask this).
bool offersFiles(const ClipboardSnapshot &snapshot);
// Whether those files were cut, the same way.
bool offersCut(const ClipboardSnapshot &snapshot);
// The local files a snapshot offers and whether they were cut; empty when it offers none.
QStringList filesIn(const ClipboardSnapshot &snapshot, Transfer *transfer);

// The file URI of an exact path: its bytes percent-encoded, so any name survives the trip.
QByteArray uriOf(const QString &path);
// The local path a URI names, or empty when it is not an absolute local file URI.
QString pathOfUri(QByteArrayView uri);

// The name of a pasted text: its first line up to the first character a file name cannot
// hold (/ \ : * ? " < > |), at most 254 characters, and short enough that with ".txt" it fits
// the file system's 255-byte name limit (cut between characters). Empty when the first line is.
QString textBaseName(const QString &text);
// The text's lines: split at CR LF, CR or LF, ending at an embedded U+0000; a final break adds no line.
QStringList textLines(const QString &text);
// The name of a pasted picture: the local short date and long time with ":" and "/" made safe.
QString bitmapFileName(const QDateTime &when, const QLocale &locale);

} // namespace ClipboardFiles

// Replaces the clipboard with the files of a path list, for a later paste as copy or move.
void PutFilesOnClipboard(const QString &pathList, bool cut);
// The same for paths by their bytes. Many are made and written on a worker, and the clipboard takes
// them once written (any use of it meanwhile waits for them); beforeSet sees what it takes.
void PutFilesOnClipboard(
    NativePathSource paths, bool cut, std::function<void(const ClipboardContents &)> beforeSet = {});

// Writes what the snapshot holds into the folder: text as a ".txt" file, a picture as a
// ".bmp" file, files copied or moved by the file-operation engine. Never replaces a file:
// a pasted text or picture whose name exists gets a free one ("abc (2).txt").
// A destination beginning with "::{" (a virtual folder) is left alone.
// done, when given, receives what the file operation did and its kind (copy or move).
void PasteFromClipboard(const QString &destination, const ClipboardSnapshot &snapshot,
    std::vector<FileOperationStep> *done = nullptr, FileOperationKind *kind = nullptr);
// The same with the clipboard as it is now; user-interface thread only.
void PasteFromClipboard(const QString &destination);

// A new folder "name", else "name1", "name2", ...: the first name that nothing uses yet.
// Returns the path even when the folder could not be made.
QString CreateNewFolder(const QString &parent, const QString &name);
// A new empty file "name.ext", else "name1.ext", ...; returns the path even when it could not be made.
QString CreateNewFile(const QString &folder, const QString &name, const QString &ext);
