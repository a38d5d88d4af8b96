#include "widgets/QtClipboardStore.h"

#include "core/ClipboardFiles.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

ClipboardSnapshot QtClipboardStore::snapshot()
{
    ClipboardSnapshot s;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return s;
    for (const QString &format :
        { ClipboardFiles::uriListFormat, ClipboardFiles::gnomeFormat, ClipboardFiles::kdeCutFormat }) {
        if (data->hasFormat(format))
            s.formats.insert(format, data->data(format));
    }
    if (data->hasText()) {
        s.hasText = true;
        s.text = data->text();
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QBuffer buffer(&s.bitmap);
        buffer.open(QIODevice::WriteOnly);
        if (image.isNull() || !image.save(&buffer, "BMP"))
            s.bitmap.clear();
    }
    return s;
}

void QtClipboardStore::setContents(const QMap<QString, QByteArray> &formats, const QString &text)
{
    auto *data = new QMimeData;
    for (auto it = formats.begin(); it != formats.end(); ++it)
        data->setData(it.key(), it.value());
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);
}
