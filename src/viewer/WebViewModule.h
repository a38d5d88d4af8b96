#pragma once

#include "viewer/WebPagePolicy.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>

class QMenu;

// The browser engine is large, and most runs never preview a web page: it lives in
// a module of its own that is loaded on the first page. This is what the module
// hands out.
class WebViewModule : public QWidget
{
public:
    using QWidget::QWidget;
    // How pages and the files of their folders are found and read: given once, before the first page.
    virtual void setFiles(const WebPagePolicy::Files &files) = 0;
    virtual void loadFile(const QString &path) = 0;
    virtual void clear() = 0;
    virtual int blockedRequests() const = 0;
    // Pages are previewed, not run: scripts are off until the user turns them on.
    virtual void setJavaScriptEnabled(bool enabled) = 0;
    virtual bool javaScriptEnabled() const = 0;
    // Runs a script in a world of its own, apart from the page's scripts and
    // also while they are off; the result is delivered later.
    virtual void inspect(const QString &script, const std::function<void(const QVariant &)> &done) = 0;
    virtual QString title() const = 0;
    // Told, on the user-interface thread, of what the page tried and was not let do, as a
    // sentence for the user. A page never gets a dialog: it could lock the program or ask
    // for a password in the preview's name.
    virtual void setNoteHandler(std::function<void(const QString &)> note) = 0;
    // Dialogs that pages asked this view for, leave-page questions included.
    virtual int suppressedDialogs() const = 0;
    // The view's right-click menu, all in Chinese; the caller shows and deletes it.
    virtual QMenu *createContextMenu(QWidget *parent) = 0;
};

// The one symbol the module exports.
extern "C" using CreateWebViewFn = WebViewModule * (QWidget * parent);
inline constexpr const char *kCreateWebViewSymbol = "tarnwick_create_web_view";
inline constexpr const char *kWebViewModuleName = "tarnwick_webengine";
