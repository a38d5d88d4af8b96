#include "viewer/WebPane.h"

#include "viewer/WebViewModule.h"

#include "core/fileops/FileSystemOps.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/AppPaths.h"
#include "core/system/FileContent.h"
#include "core/system/Process.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLibrary>
#include <QOpenGLContext>
#include <QVBoxLayout>

// Qt's own, exported for the engine, which declares them the same way.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
QT_END_NAMESPACE

WebPane::WebPane(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebPane::~WebPane() = default;

QByteArrayList WebPane::engineFlags()
{
    QByteArrayList flags = { "--disable-gpu", "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
        "--webrtc-ip-handling-policy=disable_non_proxied_udp", "--host-resolver-rules=\"MAP * ~NOTFOUND\"",
        "--disable-quic", "--disable-background-networking", "--dns-prefetch-disable" };
    if (Process::isSuperUser())
        flags << "--no-sandbox";
    return flags;
}

WebPagePolicy::Files WebPane::pageFiles()
{
    WebPagePolicy::Files files;
    files.regularFile = [](const QString &path) {
        const QString canonical = FileSystemOps::canonicalPath(path);
        return !canonical.isEmpty() && FileSystemOps::entryOf(canonical).type == FileSystemOps::EntryType::File
            ? canonical
            : QString();
    };
    files.open = [](QFile &file, const QString &path) { return FileContent::openExact(file, path); };
    files.shown = [](const QString &nameOrPath) { return NameDisplay::shown(nameOrPath); };
    return files;
}

void WebPane::prepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    // Set before the work, so a second call cannot append the same flags to the environment again.
    prepared = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Ours come last: where a switch is given twice the engine takes the last value,
    // so no flag from the environment opens a way out.
    for (const QByteArray &flag : engineFlags())
        flags += (flags.isEmpty() ? "" : " ") + flag;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

// The engine draws through an OpenGL context that every context of the process shares. Asked for
// by the application attribute, it would be made at start (some 60 MB and a thread per processor
// under software rendering) for a preview most runs never show; it is made here instead, as the
// application would have made it, just before the engine's module is loaded.
void WebPane::shareOpenGLContext()
{
    if (qt_gl_global_share_context())
        return;
    auto *context = new QOpenGLContext(qApp);
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
}

bool WebPane::ensureView()
{
    if (m_view)
        return true;
    if (m_missing)
        return false;
    prepareEngine();
    // Installed under the prefix's lib folder, or beside the program in the build folder.
    const QString path
        = AppPaths::moduleFile(QLatin1String("lib") + QLatin1String(kWebViewModuleName) + QLatin1String(".so"));
    // The engine looks for the context as its module is loaded; without a module the preview
    // says so and needs none.
    if (QFileInfo::exists(path))
        shareOpenGLContext();
    QLibrary module(path);
    auto create = reinterpret_cast<CreateWebViewFn *>(module.resolve(kCreateWebViewSymbol));
    if (!create) {
        m_missing = new QLabel(QStringLiteral("无法加载网页预览组件：%1").arg(module.errorString()), this);
        m_missing->setAlignment(Qt::AlignCenter);
        m_missing->setWordWrap(true);
        layout()->addWidget(m_missing);
        return false;
    }
    m_view = create(this);
    m_view->setFiles(pageFiles());
    // The engine's OpenGL driver came with it; kept to the end like the rest of the process.
    Process::keepGraphicsDriversLoaded();
    m_view->setJavaScriptEnabled(m_javaScript);
    static_cast<QVBoxLayout *>(layout())->addWidget(m_view, 1);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(6, 3, 6, 3);
    m_note->setAutoFillBackground(true);
    m_note->setBackgroundRole(QPalette::ToolTipBase);
    m_note->setForegroundRole(QPalette::ToolTipText);
    m_note->hide();
    layout()->addWidget(m_note);
    m_view->setNoteHandler([this](const QString &text) {
        m_note->setText(text);
        m_note->show();
    });
    return true;
}

void WebPane::load(const QString &path)
{
    if (!ensureView())
        return;
    // A note belongs to the page that caused it, so it goes before the next page can report its
    // own.
    m_note->hide();
    m_note->clear();
    m_view->loadFile(path);
}

void WebPane::clear()
{
    if (!m_view)
        return;
    m_note->hide();
    m_note->clear();
    m_view->clear();
}

QString WebPane::note() const
{
    return m_note ? m_note->text() : QString();
}

QWidget *WebPane::view() const
{
    return m_view;
}

int WebPane::blockedRequests() const
{
    return m_view ? m_view->blockedRequests() : 0;
}

void WebPane::setJavaScriptEnabled(bool enabled)
{
    m_javaScript = enabled;
    if (m_view)
        m_view->setJavaScriptEnabled(enabled);
}

bool WebPane::javaScriptEnabled() const
{
    return m_view ? m_view->javaScriptEnabled() : m_javaScript;
}
