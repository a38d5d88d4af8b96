/*
 * Shows one file at a time on a stack of four pages: a caption, a text view, a media pane and a
 * web pane. open() drops the previous file, maps the new one, copies its start into m_head, lets
 * that choose the mode when detection is on, and hands over to showCurrent(), which fills the page
 * of m_mode and empties the others. Changes of mode or encoding run showCurrent() again on the
 * same mapping. The text view is given the mapped pointer itself, so unload() clears the view
 * before the mapping goes.
 */
#include "viewer/PreViewer.h"

#include "core/namespace/NameDisplay.h"
#include "core/system/UserPrompts.h"
#include "viewer/MappedTextView.h"
#include "viewer/MediaCodecs.h"
#include "viewer/MediaPane.h"
#include "viewer/WebPane.h"

#include "core/system/BusGuard.h"
#include "core/system/FileContent.h"

#include <QActionGroup>
#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cstring>

namespace {

// Upper bound of the start that detection looks at: a file of 1,000 bytes gives a head of 1,000,
// one of 1 MiB a head of 65,536.
constexpr qint64 kHeadBytes = 64 * 1024;

bool isPlayable(const QString &path, const QByteArray &head)
{
    // The bytes are asked first, so a film under a misleading name still counts; the MIME
    // database, which weighs name and bytes together, decides only when no container is found.
    if (!MediaCodecs::containerOf(head).isEmpty())
        return true;
    const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(path, head).name();
    return mime.startsWith(QLatin1String("audio/")) || mime.startsWith(QLatin1String("video/"));
}

// ByContent: an image reader recognised the bytes. ByNameOnly: just the MIME type speaks for a
// picture, which showCurrent() does not believe when the bytes look like text.
enum class PictureKind { None, ByContent, ByNameOnly };

// By content first: a picture with the wrong name is still a picture.
PictureKind pictureKind(const QString &path, const QByteArray &head)
{
    QBuffer buffer;
    buffer.setData(head);
    buffer.open(QIODevice::ReadOnly);
    if (!QImageReader::imageFormat(&buffer).isEmpty())
        return PictureKind::ByContent;
    const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(path, head).name();
    // A type no image reader supports gives None, so showCurrent() can still try the file as sound
    // or video.
    return QImageReader::supportedMimeTypes().contains(mime.toLatin1()) ? PictureKind::ByNameOnly : PictureKind::None;
}

// Said for a file of no bytes in every view; a file of the system's own (/proc)
// that has content but no size is one too, as far as any view can tell.
const char *const kEmptyFile = "此文件大小为 0 字节，没有可显示的内容。";

} // namespace

PreViewer::PreViewer(QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(QStringLiteral("预览窗口"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    // With no file the viewer shows its caption, as an empty panel does.
    auto *caption = new QLabel(QStringLiteral("预览窗口"), m_pages);
    caption->setAlignment(Qt::AlignCenter);
    caption->setForegroundRole(QPalette::PlaceholderText);
    m_empty = caption;
    m_text = new MappedTextView(m_pages);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_text, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Raw rows and the hex dump are shown without a chosen encoding, so they get no menu.
        if (m_text->layout() != MappedTextView::Layout::Text)
            return;
        QMenu *menu = createEncodingMenu(this);
        // popup() returns at once, so the menu has to outlive this call and delete itself when
        // closed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_text->mapToGlobal(at));
    });
    // Asks the open handle for the size as it is now, which can differ from the mapped m_size once
    // the file has grown or shrunk; -1 stands for no open file.
    m_text->setSizeProbe(
        [this]() -> qint64 { return m_file.isOpen() ? FileContent::sizeOfOpen(m_file.handle()) : -1; });
    m_media = new MediaPane(m_pages);
    m_web = new WebPane(m_pages);
    // The caption goes in first: a QStackedWidget shows the first page added until told otherwise.
    for (QWidget *page :
        { m_empty, static_cast<QWidget *>(m_text), static_cast<QWidget *>(m_media), static_cast<QWidget *>(m_web) })
        m_pages->addWidget(page);
    layout->addWidget(m_pages);
}

void PreViewer::prepareProcess()
{
    WebPane::prepareEngine();
}

PreViewer::~PreViewer()
{
    // The text view is a child widget, destroyed by the base class after m_file is gone; unloading
    // here takes the mapped pointer from it while the mapping still exists.
    unload();
}

QWidget *PreViewer::currentPage() const
{
    return m_pages->currentWidget();
}

bool PreViewer::open(const QString &fileName)
{
    // m_fileName is set only once the file is open and mapped, so a file that failed can be tried
    // again under the same name.
    if (fileName == m_fileName)
        return true;
    unload();
    if (fileName.isEmpty())
        return true;

    m_chosenEncoding.reset();
    bool readable = FileContent::openExact(m_file, fileName);
    const qint64 size = readable ? m_file.size() : 0;
    const uchar *map = nullptr;
    // Zero bytes cannot be mapped, so an empty file stays readable with a null map and a size of
    // 0.
    if (readable && size > 0) {
        map = m_file.map(0, size);
        readable = map != nullptr;
    }
    if (!readable) {
        m_file.close();
        UserPrompts::instance().ask(
            QStringLiteral("无法打开文件，文件不存在或不可读取：\n") + NameDisplay::shown(fileName),
            QStringLiteral("预览窗口"), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error);
        return false;
    }
    m_map = map;
    m_size = size;
    m_fileName = fileName;
    // The start is copied once, through the guard: the file may be shortened at any moment.
    m_head = QByteArray(qsizetype(std::min(size, kHeadBytes)), Qt::Uninitialized);
    char *to = m_head.data();
    // If the guarded copy fails, the head is emptied rather than left half filled, and detection
    // then sees no bytes.
    if (map && !BusGuard::run([&] { memcpy(to, map, size_t(m_head.size())); }))
        m_head.clear();
    if (m_modeDetect)
        m_mode = chooseViewerMode(fileName, head());
    showCurrent();
    return true;
}

// A mode set here outlasts the next open() only while detection is off; otherwise the new file's
// content replaces it.
void PreViewer::setMode(ViewerMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (isLoaded())
        showCurrent();
}

QByteArrayView PreViewer::head() const
{
    return m_head;
}

void PreViewer::showCurrent()
{
    m_text->setEmptyText(QString::fromUtf8(kEmptyFile));
    if (m_mode != ViewerMode::vmodeMedia)
        m_media->clear();
    if (m_mode != ViewerMode::vmodeWeb)
        m_web->clear();
    switch (m_mode) {
    // These four modes share the text layout; among them only the Unicode one changes something,
    // the fallback encoding.
    case ViewerMode::vmodeText:
    case ViewerMode::vmodeRTF:
    case ViewerMode::vmodeWLX:
    case ViewerMode::vmodeUnicode: {
        // Later steps win: what the head suggests, then UTF-16LE if Unicode mode meets a byte
        // encoding, then the user's choice. A file detected with wider units keeps its detected
        // encoding in Unicode mode.
        TextEncoding encoding = detectTextEncoding(head());
        if (m_mode == ViewerMode::vmodeUnicode && encoding.unit == TextEncoding::Unit::Byte)
            encoding = { "UTF-16LE", 0, TextEncoding::Unit::Utf16LE };
        if (m_chosenEncoding)
            encoding = withMarkOf(*m_chosenEncoding, head());
        m_text->setContent(m_map, m_size, MappedTextView::Layout::Text, encoding);
        m_pages->setCurrentWidget(m_text);
        break;
    }
    case ViewerMode::vmodeBinary:
        m_text->setContent(m_map, m_size, MappedTextView::Layout::Binary, TextEncoding {});
        m_pages->setCurrentWidget(m_text);
        break;
    case ViewerMode::vmodeHex:
        m_text->setContent(m_map, m_size, MappedTextView::Layout::Hex, TextEncoding {});
        m_pages->setCurrentWidget(m_text);
        break;
    case ViewerMode::vmodeMedia:
        m_text->clear();
        // Shown first: a picture is decoded for the size the pane has on screen.
        m_pages->setCurrentWidget(m_media);
        // The size is tested first: with no bytes, the tests below would have little but the name
        // to go by.
        if (m_size == 0) {
            m_media->showMessage(QString::fromUtf8(kEmptyFile));
        } else if (const PictureKind picture = pictureKind(m_fileName, m_head); picture != PictureKind::None) {
            // A text-based picture format that a reader recognises by its bytes is ByContent and
            // does not reach the text test.
            if (picture == PictureKind::ByNameOnly && looksLikeText(head()))
                m_media->showMessage(QStringLiteral("无法显示此图片：此文件的内容是文本，不是图片。"));
            else
                m_media->showPicture(m_fileName);
        } else if (isPlayable(m_fileName, m_head))
            m_media->showPlayer(m_fileName);
        else
            m_media->showMessage(QStringLiteral("此文件不是图片、声音或视频文件。"));
        m_pages->setCurrentWidget(m_media);
        break;
    case ViewerMode::vmodeWeb:
        m_text->clear();
        // The web pane, like the media pane, gets the file's name and not the mapping.
        m_web->load(m_fileName);
        m_pages->setCurrentWidget(m_web);
        break;
    }
}

// The order matters: views first, then the mapping, then the file. It also works with nothing
// loaded, as open() and the destructor call it in either state. The mode and the chosen encoding
// are left alone; open() resets the encoding when it takes up a new file.
void PreViewer::unload()
{
    m_text->clear();
    m_text->setEmptyText(QString());
    m_media->clear();
    m_web->clear();
    m_pages->setCurrentWidget(m_empty);
    // m_map is null for an empty file and for none; the cast is there because unmap() takes a
    // non-const pointer.
    if (m_map)
        m_file.unmap(const_cast<uchar *>(m_map));
    m_map = nullptr;
    m_size = 0;
    m_head.clear();
    m_file.close();
    m_fileName.clear();
}

void PreViewer::setTextEncoding(const std::optional<TextEncoding> &encoding)
{
    m_chosenEncoding = encoding;
    // Under another page or layout the choice is only remembered, and takes effect when the same
    // file is next shown as text.
    if (isLoaded() && m_pages->currentWidget() == m_text && m_text->layout() == MappedTextView::Layout::Text)
        showCurrent();
}

QMenu *PreViewer::createEncodingMenu(QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("编码"), parent);
    // An action group is exclusive by default, so one entry is checked at a time; as a child of
    // the menu it goes with it.
    auto *group = new QActionGroup(menu);
    QAction *automatic = menu->addAction(QStringLiteral("自动检测"));
    automatic->setCheckable(true);
    automatic->setChecked(!m_chosenEncoding);
    group->addAction(automatic);
    connect(automatic, &QAction::triggered, this, [this] { setTextEncoding(std::nullopt); });
    menu->addSeparator();
    for (const TextEncodingChoice &choice : textEncodingChoices()) {
        QAction *action = menu->addAction(choice.label);
        action->setCheckable(true);
        action->setChecked(m_chosenEncoding && m_chosenEncoding->name == choice.encoding.name);
        group->addAction(action);
        // The lambda runs long after the loop, so it holds its own copy of the encoding.
        const TextEncoding encoding = choice.encoding;
        connect(action, &QAction::triggered, this, [this, encoding] { setTextEncoding(encoding); });
    }
    return menu;
}

void PreViewer::setTextFont(const QFont &font)
{
    m_text->setFont(font);
}

void PreViewer::setMediaLoop(bool loop)
{
    m_media->setLoop(loop);
}

void PreViewer::setMediaShowControls(bool show)
{
    m_media->setShowControls(show);
}

void PreViewer::setMediaShowTracker(bool show)
{
    m_media->setShowTracker(show);
}
