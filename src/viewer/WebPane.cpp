#include "viewer/WebPane.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>
#include <unistd.h>

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Runs on the engine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!WebPane::isAllowedUrl(info.requestUrl())) {
            info.block(true);
            m_blocked.fetch_add(1, std::memory_order_relaxed);
        }
    }
    int blocked() const { return m_blocked.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_blocked{0};
};

WebPane::WebPane(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebPane::~WebPane()
{
    // The page must go before its profile.
    delete m_view;
}

bool WebPane::isAllowedUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob")
           || scheme == QLatin1String("about");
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

void WebPane::ensureView()
{
    if (m_view)
        return;
    prepareEngine();
    m_profile = new QWebEngineProfile(this); // no name: off the record
    m_interceptor = new LocalOnlyInterceptor(m_profile);
    m_profile->setUrlRequestInterceptor(m_interceptor);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_view = new QWebEngineView(this);
    auto *page = new QWebEnginePage(m_profile, m_view);
    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    m_view->setPage(page);
    layout()->addWidget(m_view);
}

void WebPane::load(const QString &path)
{
    ensureView();
    m_view->load(QUrl::fromLocalFile(path));
}

void WebPane::clear()
{
    if (m_view)
        m_view->setUrl(QUrl(QStringLiteral("about:blank")));
}

int WebPane::blockedRequests() const
{
    return m_interceptor ? m_interceptor->blocked() : 0;
}
