/*
 * Shows a local page in a Qt WebEngine view held to one WebPagePolicy. loadFile builds the policy
 * and hands a copy to three places: the interceptor, which checks requests; the page, which checks
 * navigations; and the scheme handler, which turns a URL into a file and streams it. The three
 * must agree before the load starts, and clear resets them together. The page scheme has to be
 * registered before the profile is made, and the page has to be deleted before the profile.
 * Refused links, dialogs and file choosers are reported through the note handler.
 */
#include "viewer/WebPagePolicy.h"
#include "viewer/WebViewModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QMimeDatabase>
#include <QMutex>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <atomic>

namespace {

// Sorts the engine's resource types into the kinds the policy judges. A type not listed, also one
// that a later Qt adds, is judged as Request.
WebPagePolicy::Kind kindOf(QWebEngineUrlRequestInfo::ResourceType type)
{
    switch (type) {
    case QWebEngineUrlRequestInfo::ResourceTypeMainFrame:
        return WebPagePolicy::Kind::MainFrame;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        return WebPagePolicy::Kind::SubFrame;
    case QWebEngineUrlRequestInfo::ResourceTypeStylesheet:
    case QWebEngineUrlRequestInfo::ResourceTypeScript:
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        return WebPagePolicy::Kind::Resource;
    default:
        return WebPagePolicy::Kind::Request; // fetch, XHR, workers, pings, prefetches, reports
    }
}

class PageInterceptor : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        WebPagePolicy policy;
        {
            // The policy is copied under the lock and asked outside it, so setPolicy waits for a
            // copy at most, not for a check.
            QMutexLocker lock(&m_lock);
            policy = m_policy;
        }
        if (!policy.allows(info.requestUrl(), kindOf(info.resourceType()))) {
            info.block(true);
            m_blocked.fetch_add(1, std::memory_order_relaxed);
        }
    }
    void setPolicy(const WebPagePolicy &policy)
    {
        QMutexLocker lock(&m_lock);
        m_policy = policy;
    }
    int blocked() const { return m_blocked.load(std::memory_order_relaxed); }

private:
    QMutex m_lock;
    WebPagePolicy m_policy;
    // Counts over the life of the interceptor: setPolicy does not set it back, so the blocked
    // requests of earlier pages stay in the number. Relaxed order is enough, since no other data
    // depends on it.
    std::atomic<int> m_blocked { 0 };
};

// Serves the page and the files of its folder, read as a stream (never mapped),
// so a file shortened while it is read ends short instead of ending the program.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    WebPagePolicy policy;

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const QString path = policy.fileFor(job->requestUrl());
        // An empty path means that the policy names no file for this URL. It is refused before any
        // file is opened, as are methods other than GET.
        if (path.isEmpty() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // The job owns the file: it stays alive while the reply is read from it, and goes with the
        // job when opening fails too.
        auto *file = new QFile(job);
        if (!policy.open(*file, path)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(path, file).name();
        // peek looks at up to 64 * 1024 = 65536 bytes and leaves the read position at the start,
        // so the reply still sends them.
        job->reply(WebPagePolicy::contentType(mime, file->peek(64 * 1024)), file);
    }
};

// The scheme is known to the engine before its first profile exists. Not local
// (so the engine's file rules do not apply), not CORS-enabled (so no fetch or
// XHR reaches it), no service workers.
void registerPageScheme()
{
    // The static runs this once in the process; later views find the scheme registered.
    static const bool registered = [] {
        QWebEngineUrlScheme scheme(WebPagePolicy::kScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
        scheme.setFlags(QWebEngineUrlScheme::NoAccessAllowed);
        QWebEngineUrlScheme::registerScheme(scheme);
        return true;
    }();
    (void)registered;
}

// The question the engine asks through the confirm dialog before a page with a
// leave-page handler is left, as it words it.
QString leavePageQuestion()
{
    // Looked up by the engine's own context and source text, so the comparison in
    // javaScriptConfirm holds under a translator too. If the wording differed, the question would
    // be answered no like any other, and the page would stay where it is.
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// Navigations are held to the previewed page: no link, form or script takes the
// view elsewhere, and nothing is handed to another program. The page gets no
// dialog of any kind: alerts are dropped, questions answered no, leave-page
// questions answered "leave", file choosers get no file.
class PreviewPage : public QWebEnginePage
{
public:
    PreviewPage(QWebEngineProfile *profile, QObject *parent)
        : QWebEnginePage(profile, parent)
    {
        // Requests for the camera, the location and the like are denied as they come, for the
        // origin that asked.
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            });
    }
    WebPagePolicy policy;
    std::function<void(const QString &)> note;
    int pageDialogs = 0; // of the page shown now
    // Leave-page questions count here but not in pageDialogs. Two alerts and then a leave-page
    // question on loading the next file give dialogs = 3, while loadFile has already set
    // pageDialogs from 2 to 0.
    int dialogs = 0; // in the life of the view

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        const bool allowed
            = policy.allows(url, isMainFrame ? WebPagePolicy::Kind::MainFrame : WebPagePolicy::Kind::SubFrame);
        // A refused main frame is told to the user, whose click would otherwise seem to do
        // nothing; a refused sub-frame stays silent.
        if (!allowed && isMainFrame)
            tell(QStringLiteral("预览只显示所选的文件，不打开链接：%1").arg(shownName(url)));
        return allowed;
    }
    // With no page returned, a link or script that asks for a new window gets none.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
    void javaScriptAlert(const QUrl &, const QString &) override { refuseDialog(); }
    bool javaScriptConfirm(const QUrl &, const QString &message) override
    {
        if (message == leavePageQuestion()) {
            ++dialogs;
            return true;
        }
        refuseDialog();
        return false;
    }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override
    {
        // False stands for a cancelled prompt, so the script gets null and the result string is
        // left untouched.
        refuseDialog();
        return false;
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override
    {
        tell(QStringLiteral("预览中的网页不能选择文件。"));
        return {};
    }

private:
    void refuseDialog()
    {
        // Counted before the note is written, so the third dialog of a page is told as 3, itself
        // included.
        ++dialogs;
        ++pageDialogs;
        tell(QStringLiteral("预览中不显示网页弹出的对话框（已忽略 %1 个）。").arg(pageDialogs));
    }
    void tell(const QString &text)
    {
        // The handler may be unset: refusals are then counted but not told.
        if (note)
            note(text);
    }
    // Prefers the policy's own name for the URL. Otherwise the URL is shown without user info,
    // query and fragment, cut to 120 characters so that a long link does not flood the note.
    QString shownName(const QUrl &url) const
    {
        const QString name = policy.shownName(url);
        if (!name.isEmpty())
            return name;
        return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).left(120);
    }
};

// A page from a local file. Its profile keeps nothing on disk, and the page
// reaches nothing beyond its own folder.
class WebEngineView final : public WebViewModule
{
public:
    explicit WebEngineView(QWidget *parent)
        : WebViewModule(parent)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        registerPageScheme();
        m_profile = new QWebEngineProfile(this); // no name: off the record
        // The profile takes no ownership through the install calls, so the handler and the
        // interceptor are made its children and live as long as it does.
        m_scheme = new PageSchemeHandler(m_profile);
        m_profile->installUrlSchemeHandler(WebPagePolicy::kScheme, m_scheme);
        m_interceptor = new PageInterceptor(m_profile);
        m_profile->setUrlRequestInterceptor(m_interceptor);
        m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        m_profile->setSpellCheckEnabled(false);
        connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest *download) { download->cancel(); });
        m_view = new QWebEngineView(this);
        // The page uses the profile but is a child of the view, so deleting the view deletes the
        // page.
        m_page = new PreviewPage(m_profile, m_view);
        QWebEngineSettings *settings = m_page->settings();
        using S = QWebEngineSettings;
        // Scripts start switched off with the rest; setJavaScriptEnabled later changes that one
        // attribute alone.
        for (S::WebAttribute off : { S::JavascriptEnabled, S::JavascriptCanOpenWindows, S::JavascriptCanAccessClipboard,
                 S::JavascriptCanPaste, S::LocalContentCanAccessFileUrls, S::LocalContentCanAccessRemoteUrls,
                 S::LocalStorageEnabled, S::DnsPrefetchEnabled, S::PluginsEnabled, S::HyperlinkAuditingEnabled,
                 S::AutoLoadIconsForPage, S::TouchIconsEnabled, S::FullScreenSupportEnabled, S::ScreenCaptureEnabled,
                 S::WebGLEnabled, S::PdfViewerEnabled, S::NavigateOnDropEnabled, S::AllowRunningInsecureContent,
                 S::AllowGeolocationOnInsecureOrigins })
            settings->setAttribute(off, false);
        // Set to true because this one restricts: WebRTC does not give out the addresses of local
        // interfaces.
        settings->setAttribute(S::WebRTCPublicInterfacesOnly, true);
        // By Qt's default, a click on a link of an unknown scheme, such as mailto:, may open the
        // desktop's program for it.
        settings->setUnknownUrlSchemePolicy(S::DisallowUnknownUrlSchemes);
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_view, &QWidget::customContextMenuRequested, this, &WebEngineView::showMenu);
        layout->addWidget(m_view);
    }
    // Children are deleted in the order they were added, and the profile was added before the
    // view. Left to QWidget, the profile would go while the page still uses it, so the view is
    // deleted by hand first.
    ~WebEngineView() override
    {
        // The page must go before its profile.
        delete m_view;
    }

    // Takes effect at the next loadFile; the page shown now keeps the policy it was loaded with.
    void setFiles(const WebPagePolicy::Files &files) override { m_files = files; }
    void loadFile(const QString &path) override
    {
        m_page->pageDialogs = 0;
        const WebPagePolicy policy(path, m_files);
        // Set after the load, the checks would judge the new page by the policy of the previous
        // file.
        m_interceptor->setPolicy(policy);
        m_page->policy = policy;
        m_scheme->policy = policy;
        // path may be m_path itself, when setJavaScriptEnabled loads the file again, so m_path
        // must not be cleared earlier in this method.
        m_path = path;
        m_view->load(WebPagePolicy::urlOf(policy.page()));
    }
    void clear() override
    {
        // With no path left, a later switch of the scripts changes the setting without bringing
        // the old file back.
        m_path.clear();
        m_interceptor->setPolicy(WebPagePolicy());
        m_page->policy = WebPagePolicy();
        m_scheme->policy = WebPagePolicy();
        m_view->setUrl(QUrl(QStringLiteral("about:blank")));
    }
    int blockedRequests() const override { return m_interceptor->blocked(); }
    void setJavaScriptEnabled(bool enabled) override
    {
        if (enabled == javaScriptEnabled())
            return;
        m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
        // A page already loaded ran its scripts, or did not, under the old setting, so it is
        // loaded again. With no file shown, the next loadFile uses the new setting.
        if (!m_path.isEmpty())
            loadFile(m_path);
    }
    bool javaScriptEnabled() const override
    {
        return m_page->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
    }
    void inspect(const QString &script, const std::function<void(const QVariant &)> &done) override
    {
        // The script runs in a world apart from the page's own scripts. JavascriptEnabled governs
        // the main world, so this works while the page's scripts are off. The result reaches done
        // later, not before this call returns.
        m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, done);
    }
    QString title() const override { return m_page->title(); }
    void setNoteHandler(std::function<void(const QString &)> note) override { m_page->note = std::move(note); }
    int suppressedDialogs() const override { return m_page->dialogs; }

    // The engine's own menu and actions speak English: the menu is built of our own.
    QMenu *createContextMenu(QWidget *parent) override
    {
        auto *menu = new QMenu(parent);
        QAction *copy = menu->addAction(QStringLiteral("复制"));
        copy->setEnabled(m_page->hasSelection());
        // With m_page as the context object, the connection ends with the page, even if the menu
        // outlives it.
        connect(copy, &QAction::triggered, m_page, [page = m_page] { page->triggerAction(QWebEnginePage::Copy); });
        QAction *all = menu->addAction(QStringLiteral("全选"));
        connect(all, &QAction::triggered, m_page, [page = m_page] { page->triggerAction(QWebEnginePage::SelectAll); });
        menu->addSeparator();
        QAction *scripts = menu->addAction(QStringLiteral("运行网页中的脚本"));
        scripts->setCheckable(true);
        scripts->setChecked(javaScriptEnabled());
        // triggered carries the state after the click: a menu opened with scripts off sends true,
        // and the page is loaded again with them on.
        connect(scripts, &QAction::triggered, this, [this](bool on) { setJavaScriptEnabled(on); });
        return menu;
    }

private:
    void showMenu(const QPoint &at)
    {
        QMenu *menu = createContextMenu(this);
        // popup returns at once, so the menu cannot be deleted here and deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_view->mapToGlobal(at));
    }

    QWebEngineProfile *m_profile = nullptr;
    PageInterceptor *m_interceptor = nullptr;
    PageSchemeHandler *m_scheme = nullptr;
    QWebEngineView *m_view = nullptr;
    PreviewPage *m_page = nullptr;
    QString m_path;
    WebPagePolicy::Files m_files;
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by this exact text at run
// time; renaming it breaks such a lookup.
extern "C" Q_DECL_EXPORT WebViewModule *tarnwick_create_web_view(QWidget *parent)
{
    return new WebEngineView(parent);
}
