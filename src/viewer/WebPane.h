#pragma once

#include <QUrl>
#include <QWidget>

class QLabel;
class WebViewModule;

// A web page from a local file, shown by the browser engine module, which is
// loaded when the first page is shown.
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

    // The engine's view, or null before the first page (or when the module is missing).
    QWidget *view() const;
    int blockedRequests() const;

private:
    bool ensureView();

    WebViewModule *m_view = nullptr;
    QLabel *m_missing = nullptr;
};
