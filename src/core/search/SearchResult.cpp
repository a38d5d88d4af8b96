/*
 * Looks up on disk what a result row shows of its file: ReadResultDetails stats the path and gets
 * whole KB from SizeInKb, the unit that ResultSizeText formats.
 */
#include "core/search/SearchResult.h"

#include "core/namespace/FileName.h"
#include "core/settings/UiLocale.h"

#include "core/namespace/FileTypes.h"
#include "core/system/DirectoryReader.h"

#include <QFile>
#include <QLocale>
#include <limits>

QString ResultSizeText(qint32 sizekb, const QLocale &locale)
{
    if (sizekb == 0)
        return QString();
    return locale.toString(qint64(sizekb)) + QStringLiteral(" KB");
}

QString ResultSizeText(qint32 sizekb)
{
    return ResultSizeText(sizekb, uiLocale());
}

qint32 SizeInKb(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // 1 to 1024 bytes give 1 and 1025 gives 2, so a small file that has content never ends up with
    // the blank size text of 0.
    qint64 kb = (bytes + 1023) / 1024;
    return kb > std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::max() : qint32(kb);
}

bool ReadResultDetails(const SearchResult &item, ResultDetails &details)
{
    const QString path = item.path();
    const DirectoryReader::EntryStat st
        = DirectoryReader::statAt(DirectoryReader::kWorkingFolder, FileName::encode(path).constData(), true);
    // Returns before details is written, so it keeps what the caller had in it.
    if (st.kind == DirectoryReader::EntryStat::Kind::Missing)
        return false;
    details.isFolder = st.kind == DirectoryReader::EntryStat::Kind::Folder;
    details.sizekb = details.isFolder ? 0 : SizeInKb(st.size);
    // A volume root has no filename, so its location serves as the name.
    const QString name = item.filename.isEmpty() ? path : item.filename;
    details.typeName = FileTypes::typeName(name, details.isFolder);
    details.iconName
        = item.filename.isEmpty() ? QStringLiteral("drive-harddisk") : FileTypes::iconName(name, details.isFolder);
    return true;
}
