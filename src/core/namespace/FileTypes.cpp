#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/UiLocale.h"

#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <mutex>

namespace {

struct TypeInfo
{
    QString mime;
    QString name; // empty: a type the database does not know, named by the extension
    QString icon;
};

QString extensionKey(const QString &fileName)
{
    // The whole compound suffix matters for some types (".tar.gz"), so the key is
    // everything from the first dot after the first character.
    int dot = fileName.indexOf(QLatin1Char('.'), 1);
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

const TypeInfo &lookup(const QString &fileName, bool isFolder)
{
    static std::mutex mutex;
    static QHash<QString, TypeInfo> cache;
    static const TypeInfo folder { QStringLiteral("inode/directory"), QStringLiteral("文件夹"),
        QStringLiteral("folder") };
    if (isFolder)
        return folder;
    QString key = extensionKey(fileName);
    // Each thread keeps what it has looked up, so sorting threads do not queue on the lock.
    thread_local QHash<QString, TypeInfo> local;
    auto mine = local.constFind(key);
    if (mine != local.constEnd())
        return *mine;
    std::lock_guard lock(mutex);
    // Each thread gets texts of its own: sharing one string's counter between
    // threads that copy it for every row makes them fight over one cache line.
    auto own = [](const TypeInfo &shared) {
        const auto copy
            = [](const QString &text) { return text.isNull() ? QString() : QString(text.constData(), text.size()); };
        return TypeInfo { copy(shared.mime), copy(shared.name), copy(shared.icon) };
    };
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *local.insert(key, own(*it));
    QMimeDatabase db;
    QMimeType type = key.isEmpty() ? QMimeType() : db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    TypeInfo info;
    if (!type.isValid() || type.isDefault()) {
        info.mime = QStringLiteral("application/octet-stream");
        if (key.isEmpty())
            info.name = QStringLiteral("文件");
        info.icon = QStringLiteral("text-x-generic");
    } else {
        info.mime = type.name();
        info.name = type.comment();
        info.icon = type.iconName();
        if (info.icon.isEmpty())
            info.icon = type.genericIconName();
    }
    cache.insert(key, info);
    return *local.insert(key, own(info));
}

} // namespace

namespace FileTypes {

QString typeName(const QString &fileName, bool isFolder)
{
    const QString &known = lookup(fileName, isFolder).name;
    if (!known.isEmpty())
        return known;
    // Named by its extension as the name shows it: a byte that is not UTF-8, an invisible
    // character or a direction control is its escape there too, and a GBK name's extension is
    // read as the name is. Extensions of plain letters are written in capitals, as ever.
    QString extension = NameDisplay::shownExtension(fileName);
    if (extension.isEmpty())
        return QStringLiteral("文件");
    if (!extension.contains(QLatin1Char('\\')))
        extension = extension.toUpper();
    return extension + QStringLiteral(" 文件");
}

QString iconName(const QString &fileName, bool isFolder)
{
    return lookup(fileName, isFolder).icon;
}

QString mimeName(const QString &fileName, bool isFolder)
{
    return lookup(fileName, isFolder).mime;
}

QString sizeText(qint64 bytes)
{
    if (bytes < 0)
        return QString();
    const QLocale locale = uiLocale();
    if (bytes < 1024)
        return QStringLiteral("%1 字节").arg(bytes);
    static const char *const units[] = { "KB", "MB", "GB", "TB", "PB" };
    double value = double(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    return locale.toString(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace FileTypes
