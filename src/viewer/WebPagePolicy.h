#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

// What a previewed page may load: the page itself, and pictures, styles, fonts,
// frames and (when scripts run) scripts from files in its folder or below.
// Nothing from the network, no file:// address, no folder listings, nothing
// outside the folder, and no file is read by the page's own requests (fetch,
// XHR, workers). The page and its folder are served read-only under a scheme
// of their own, so the engine's file access stays shut.
class WebPagePolicy
{
public:
    enum class Kind { MainFrame, SubFrame, Resource, Request };
    static constexpr const char *kScheme = "tarnwick-page";

    WebPagePolicy() = default;
    explicit WebPagePolicy(const QString &pageFile);

    static QUrl urlOf(const QString &path);
    bool allows(const QUrl &url, Kind kind) const;
    // The file a request of the page's scheme may read, or empty.
    QString fileFor(const QUrl &url) const;
    const QString &page() const { return m_page; }

    // The content type a file of the folder is served with. Text whose start is
    // UTF-8 with letters beyond ASCII says so: a page without a declared
    // character set would otherwise be read in a Western one.
    static QByteArray contentType(const QString &mimeType, QByteArrayView head);

private:
    QString m_page; // canonical path of the page
    QString m_folder; // canonical path of its folder, with a final "/"
};
