#pragma once

#include "viewer/WebPagePolicy.h"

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

    // The engine's start flags: no GPU (the preview needs none, and virtual
    // displays have none), no sandbox when running as root, where the engine
    // refuses to start with it, and no way out for a page: no name is ever
    // resolved, and peer connections get no UDP. Takes effect before the first page.
    static void prepareEngine();
    static QByteArrayList engineFlags();
    // How the view finds and reads its pages: by their names' exact bytes.
    static WebPagePolicy::Files pageFiles();

    // Off until the user turns it on; kept for the pages shown after.
    void setJavaScriptEnabled(bool enabled);
    bool javaScriptEnabled() const;

    // The engine's view, or null before the first page (or when the module is missing).
    QWidget *view() const;
    int blockedRequests() const;
    WebViewModule *module() const { return m_view; }
    // The line under the page that says what the page tried and was not let do; empty when none.
    QString note() const;

private:
    static void shareOpenGLContext();
    bool ensureView();

    WebViewModule *m_view = nullptr;
    QLabel *m_missing = nullptr;
    QLabel *m_note = nullptr;
    bool m_javaScript = false;
};
