#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

class QFile;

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

    // How the policy finds files. The program gives one that finds them by their exact bytes
    // (names need not be UTF-8); the browser's module links none of the program's code and is
    // handed it with the view.
    struct Files
    {
        // The canonical path (links and ".." resolved) of the regular file at path; empty for
        // anything else.
        QString (*regularFile)(const QString &path) = nullptr;
        // Opens file for reading the regular file at path.
        bool (*open)(QFile &file, const QString &path) = nullptr;
        // A name or path as the file list shows it, for what the preview tells the user.
        QString (*shown)(const QString &nameOrPath) = nullptr;
    };

    WebPagePolicy() = default;
    WebPagePolicy(const QString &pageFile, const Files &files);

    // Paths are FileName strings; their bytes are percent-encoded in the address.
    static QUrl urlOf(const QString &path);
    bool allows(const QUrl &url, Kind kind) const;
    // The file a request of the page's scheme may read, or empty.
    QString fileFor(const QUrl &url) const;
    const QString &page() const { return m_page; }
    // Opens a file that fileFor() gave, for reading.
    bool open(QFile &file, const QString &path) const { return m_files.open && m_files.open(file, path); }
    // The name of the file an address of the page's scheme or a file: address names, as the
    // file list shows it; empty for other addresses.
    QString shownName(const QUrl &url) const;

    // The content type a file of the folder is served with. Text whose start is
    // UTF-8 with letters beyond ASCII says so: a page without a declared
    // character set would otherwise be read in a Western one.
    static QByteArray contentType(const QString &mimeType, QByteArrayView head);

private:
    Files m_files;
    QString m_page; // canonical path of the page
    QString m_folder; // canonical path of its folder, with a final "/"
};
