#include "widgets/QtClipboardStore.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/system/WorkerThreads.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

// Our own offer, kept as the bytes it is. QMimeData reads a URI list into URLs when it
// is given one and writes them out again whenever it is asked for it, which for a
// selection of 100,000 files held the window for most of a second, twice.
class FileOfferData final : public QMimeData
{
public:
    FileOfferData(const QMap<QString, QByteArray> &formats, const QString &text)
        : m_formats(formats)
        , m_text(text)
    {
    }
    // Replaced by the next offer on this thread: a large one is freed on a helper.
    ~FileOfferData() override { WorkerThreads::freeLater(std::make_pair(std::move(m_formats), std::move(m_text))); }
    QStringList formats() const override { return m_formats.keys() << QStringLiteral("text/plain"); }
    bool hasFormat(const QString &mimeType) const override
    {
        return m_formats.contains(mimeType) || mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == QLatin1String("text/plain"))
            return type.id() == QMetaType::QString ? QVariant(m_text) : QVariant(m_text.toUtf8());
        const auto it = m_formats.find(mimeType);
        return it == m_formats.end() ? QVariant() : QVariant(it.value());
    }

private:
    QMap<QString, QByteArray> m_formats;
    QString m_text;
};

} // namespace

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
    QGuiApplication::clipboard()->setMimeData(new FileOfferData(formats, text));
}
