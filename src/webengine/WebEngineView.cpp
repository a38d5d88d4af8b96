#include "viewer/WebViewModule.h"

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <atomic>

namespace {

class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Runs on the engine's IO thread.
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!WebViewModule::isAllowedUrl(info.requestUrl())) {
            info.block(true);
            m_blocked.fetch_add(1, std::memory_order_relaxed);
        }
    }
    int blocked() const { return m_blocked.load(std::memory_order_relaxed); }

private:
    std::atomic<int> m_blocked{0};
};

// A page from a local file. Its profile keeps nothing on disk and refuses every
// request that would leave the machine.
class WebEngineView final : public WebViewModule
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebViewModule(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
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
        layout->addWidget(m_view);
    }
    ~WebEngineView() override
    {
        // The page must go before its profile.
        delete m_view;
    }

    void loadFile(const QString &path) override { m_view->load(QUrl::fromLocalFile(path)); }
    void clear() override { m_view->setUrl(QUrl(QStringLiteral("about:blank"))); }
    int blockedRequests() const override { return m_interceptor->blocked(); }

private:
    QWebEngineProfile *m_profile = nullptr;
    LocalOnlyInterceptor *m_interceptor = nullptr;
    QWebEngineView *m_view = nullptr;
};

} // namespace

extern "C" Q_DECL_EXPORT WebViewModule *tarnwick_create_web_view(QWidget *parent)
{
    return new WebEngineView(parent);
}
