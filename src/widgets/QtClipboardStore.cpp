#include "widgets/QtClipboardStore.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/system/WorkerThreads.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <tuple>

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
        , m_utf8(std::make_shared<Encoded>())
    {
        // Another program asks for the text as bytes (UTF8_STRING, STRING, text/plain): for a
        // million paths the encoding takes a moment, so it is made on a helper now, not on the
        // window's thread when that program asks.
        constexpr qsizetype kAtOnce = 64 * 1024;
        if (m_text.size() <= kAtOnce) {
            m_utf8->bytes = m_text.toUtf8();
            m_utf8->made = true;
            return;
        }
        WorkerThreads::helpers().start([encoded = m_utf8, text = m_text] {
            QByteArray bytes = text.toUtf8();
            {
                std::lock_guard lock(encoded->mutex);
                encoded->bytes = std::move(bytes);
                encoded->made = true;
            }
            encoded->madeCondition.notify_all();
        });
    }
    // Replaced by the next offer on this thread: a large one is freed on a helper.
    ~FileOfferData() override
    {
        WorkerThreads::freeLater(std::make_tuple(std::move(m_formats), std::move(m_text), std::move(m_utf8)));
    }
    QStringList formats() const override { return m_formats.keys() << QStringLiteral("text/plain"); }
    bool hasFormat(const QString &mimeType) const override
    {
        return m_formats.contains(mimeType) || mimeType == QLatin1String("text/plain");
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (mimeType == QLatin1String("text/plain"))
            return type.id() == QMetaType::QString ? QVariant(m_text) : QVariant(utf8());
        const auto it = m_formats.find(mimeType);
        return it == m_formats.end() ? QVariant() : QVariant(it.value());
    }

private:
    struct Encoded
    {
        std::mutex mutex;
        std::condition_variable madeCondition;
        bool made = false;
        QByteArray bytes;
    };

    // Waits only when another program asks in the moment after the copy.
    QByteArray utf8() const
    {
        std::unique_lock lock(m_utf8->mutex);
        m_utf8->madeCondition.wait(lock, [this] { return m_utf8->made; });
        return m_utf8->bytes;
    }

    QMap<QString, QByteArray> m_formats;
    QString m_text;
    std::shared_ptr<Encoded> m_utf8;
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
