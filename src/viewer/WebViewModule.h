#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

// The browser engine is large, and most runs never preview a web page: it lives in
// a module of its own that is loaded on the first page. This is what the module
// hands out.
class WebViewModule : public QWidget
{
public:
    using QWidget::QWidget;
    virtual void loadFile(const QString &path) = 0;
    virtual void clear() = 0;
    virtual int blockedRequests() const = 0;

    // Only local content: files, data, blobs and blank pages.
    static bool isAllowedUrl(const QUrl &url)
    {
        const QString scheme = url.scheme().toLower();
        return scheme == QLatin1String("file") || scheme == QLatin1String("data") || scheme == QLatin1String("blob")
            || scheme == QLatin1String("about");
    }
};

// The one symbol the module exports.
extern "C" using CreateWebViewFn = WebViewModule *(QWidget *parent);
inline constexpr const char *kCreateWebViewSymbol = "tarnwick_create_web_view";
inline constexpr const char *kWebViewModuleName = "tarnwick_webengine";
