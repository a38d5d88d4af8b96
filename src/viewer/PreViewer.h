#pragma once

#include "viewer/ViewerMode.h"

#include <QFile>
#include <QWidget>
#include <optional>

class MappedTextView;
class MediaPane;
class WebPane;
class QMenu;
class QStackedWidget;

// The preview's viewer: shows one file as text, raw rows, hex dump, media or
// web page. The file is read through a read-only mapping that lives as long
// as the file is open; only what is in view is ever read.
class PreViewer : public QWidget
{
    Q_OBJECT
public:
    explicit PreViewer(QWidget *parent = nullptr);
    ~PreViewer() override;

    // What the browser engine needs settled before the application object exists (its start
    // flags); nothing of it, and no OpenGL context, is made until the first page.
    static void prepareProcess();

    // A name equal to the open one reloads nothing; the empty name unloads.
    // A missing or unreadable file is reported to the user and leaves the viewer empty.
    bool open(const QString &fileName);
    const QString &fileName() const { return m_fileName; }
    bool isLoaded() const { return !m_fileName.isEmpty(); }

    ViewerMode mode() const { return m_mode; }
    // Shows the open file anew in the mode; without a file it only records it.
    void setMode(ViewerMode mode);

    // On: every newly opened file gets the mode its content calls for.
    bool modeDetect() const { return m_modeDetect; }
    void setModeDetect(bool detect) { m_modeDetect = detect; }

    // The encoding the user picked for the shown file, kept until another file
    // is opened; none: detected from the content.
    void setTextEncoding(const std::optional<TextEncoding> &encoding);
    const std::optional<TextEncoding> &chosenEncoding() const { return m_chosenEncoding; }
    // "自动检测" and the encodings of textEncodingChoices(), the current one checked.
    QMenu *createEncodingMenu(QWidget *parent);

    void setTextFont(const QFont &font);
    void setMediaLoop(bool loop);
    void setMediaShowControls(bool show);
    void setMediaShowTracker(bool show);

    MappedTextView *textView() const { return m_text; }
    MediaPane *mediaPane() const { return m_media; }
    WebPane *webPane() const { return m_web; }
    QWidget *currentPage() const;

private:
    void unload();
    void showCurrent();
    QByteArrayView head() const;

    QStackedWidget *m_pages = nullptr;
    QWidget *m_empty = nullptr;
    MappedTextView *m_text = nullptr;
    MediaPane *m_media = nullptr;
    WebPane *m_web = nullptr;

    QString m_fileName;
    QFile m_file;
    const uchar *m_map = nullptr;
    QByteArray m_head;
    qint64 m_size = 0;
    ViewerMode m_mode = ViewerMode::vmodeText;
    bool m_modeDetect = true;
    std::optional<TextEncoding> m_chosenEncoding;
};
