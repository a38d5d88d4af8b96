#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineProfile;
class QWebEngineView;
class LocalOnlyInterceptor;

// A web page from a local file. The page's profile keeps nothing on disk and
// refuses every request that would leave the machine.
class WebPane : public QWidget
{
    Q_OBJECT
public:
    explicit WebPane(QWidget *parent = nullptr);
    ~WebPane() override;

    void load(const QString &path);
    void clear();

    // Only local content: files, data, blobs and blank pages.
    static bool isAllowedUrl(const QUrl &url);
    // The engine's start flags: no GPU (the preview needs none, and virtual
    // displays have none), and no sandbox when running as root, where the
    // engine refuses to start with it. Takes effect before the first page.
    static void prepareEngine();

    QWebEngineView *view() const { return m_view; }
    int blockedRequests() const;

private:
    void ensureView();

    QWebEngineProfile *m_profile = nullptr;
    LocalOnlyInterceptor *m_interceptor = nullptr;
    QWebEngineView *m_view = nullptr;
};
