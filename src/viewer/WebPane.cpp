#include "viewer/WebPane.h"

#include "viewer/WebViewModule.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLibrary>
#include <QVBoxLayout>
#include <unistd.h>

WebPane::WebPane(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebPane::~WebPane() = default;

bool WebPane::isAllowedUrl(const QUrl &url)
{
    return WebViewModule::isAllowedUrl(url);
}

void WebPane::prepareEngine()
{
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    auto add = [&flags](const char *flag) {
        if (!flags.contains(flag))
            flags += (flags.isEmpty() ? "" : " ") + QByteArray(flag);
    };
    add("--disable-gpu");
    if (geteuid() == 0)
        add("--no-sandbox");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

bool WebPane::ensureView()
{
    if (m_view)
        return true;
    if (m_missing)
        return false;
    prepareEngine();
    // The module lies beside the program.
    QLibrary module(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String("lib")
                    + QLatin1String(kWebViewModuleName));
    auto create = reinterpret_cast<CreateWebViewFn *>(module.resolve(kCreateWebViewSymbol));
    if (!create) {
        m_missing = new QLabel(QStringLiteral("无法加载网页预览组件：%1").arg(module.errorString()), this);
        m_missing->setAlignment(Qt::AlignCenter);
        m_missing->setWordWrap(true);
        layout()->addWidget(m_missing);
        return false;
    }
    m_view = create(this);
    layout()->addWidget(m_view);
    return true;
}

void WebPane::load(const QString &path)
{
    if (ensureView())
        m_view->loadFile(path);
}

void WebPane::clear()
{
    if (m_view)
        m_view->clear();
}

QWidget *WebPane::view() const
{
    return m_view;
}

int WebPane::blockedRequests() const
{
    return m_view ? m_view->blockedRequests() : 0;
}
