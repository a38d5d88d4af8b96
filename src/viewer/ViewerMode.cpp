#include "viewer/ViewerMode.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace {

bool looksLikeText(const QByteArray &head)
{
    if (head.isEmpty())
        return true;
    int control = 0;
    for (char ch : head) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 0x1b)
            ++control;
    }
    return control * 100 < head.size() * 2;
}

} // namespace

ViewerMode chooseViewerMode(const QString &path, const QByteArray &head)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html") || suffix == QLatin1String("mht"))
        return ViewerMode::Web;
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return ViewerMode::Unicode;
    QMimeDatabase db;
    const QString mime = db.mimeTypeForFileNameAndData(path, head).name();
    if (mime.startsWith(QLatin1String("image/")) || mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/")))
        return ViewerMode::Media;
    return looksLikeText(head) ? ViewerMode::Text : ViewerMode::Binary;
}
