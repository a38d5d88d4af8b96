#include "core/navigation/TypedPath.h"

#include "core/fileops/FileSystemOps.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/navigation/PathBarModel.h"
#include "core/navigation/UserHome.h"
#include "core/system/DirectoryReader.h"

#include <cerrno>

namespace TypedPath {

namespace {

Target lookUpText(const QString &typed, const QString &home, const QString &shownFolder)
{
    Target target;
    target.folder = PathBarModel::resolveTyped(typed, home, shownFolder, UserHome::of);
    // A NUL would cut the name short where the system reads it: no name holds one.
    if (target.folder.isEmpty() || target.folder.contains(QChar(0))) {
        target.folder.clear();
        return target;
    }
    if (ClassIds::isVirtual(target.folder) || DirectoryReader::isFolder(FileName::encode(target.folder))) {
        target.kind = Kind::Folder;
        return target;
    }
    const FileSystemOps::Entry entry = FileSystemOps::entryOf(target.folder);
    if (entry.type != FileSystemOps::EntryType::Missing)
        target.kind = Kind::NotFolder;
    else if (entry.error == EACCES || entry.error == EPERM)
        target.kind = Kind::Denied;
    else
        target.kind = Kind::Missing;
    return target;
}

} // namespace

Target lookUp(const QString &typed, const QString &home, const QString &shownFolder)
{
    // The text as it stands first: the bar's own text of a folder whose name ends in a blank is
    // that folder. Else without the blanks a paste brings along.
    const QString trimmed = typed.trimmed();
    const Target exact = lookUpText(typed, home, shownFolder);
    if (exact.kind == Kind::Folder || trimmed == typed)
        return exact;
    return lookUpText(trimmed, home, shownFolder);
}

QString message(const Target &target, const QString &typed)
{
    // A long paste is named by its ends, so the message stays on the screen.
    QString shown = NameDisplay::shown(typed.trimmed());
    constexpr qsizetype kLongest = 160;
    if (shown.size() > kLongest) {
        qsizetype head = kLongest / 2, tail = shown.size() - kLongest / 2;
        // Neither cut may split a surrogate pair: the half left over is dropped with the middle.
        // 161 units give head 80 and tail 81, so one unit makes way for the ellipsis.
        if (shown.at(head - 1).isHighSurrogate())
            --head;
        if (shown.at(tail).isLowSurrogate())
            ++tail;
        shown = shown.left(head) + QChar(0x2026) + shown.mid(tail);
    }
    switch (target.kind) {
    case Kind::Folder:
        return QString();
    case Kind::NotFolder:
        return QStringLiteral("“%1”是文件，不是文件夹。").arg(shown);
    case Kind::Missing:
        return QStringLiteral("找不到文件夹“%1”。").arg(shown);
    case Kind::Denied:
        return QStringLiteral("没有权限打开“%1”。").arg(shown);
    case Kind::NoAddress:
        break;
    }
    return typed.trimmed().isEmpty() ? QStringLiteral("请输入要打开的文件夹的路径。")
                                     : QStringLiteral("“%1”不是文件夹的路径或地址。").arg(shown);
}

} // namespace TypedPath
