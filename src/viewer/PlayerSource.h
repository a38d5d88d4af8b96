#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace FileContent {
class OpenFile;
}

// What Qt's media player is given for a file. Its framework's back end turns a file: address into
// a path and back through Qt's own conversion, which writes U+FFFD for a byte that is not UTF-8 and
// so plays another file or none: such a file is opened here by its exact bytes and handed over by
// the name of the open file, which stays valid as long as this source lives (on any thread).
class PlayerSource
{
public:
    explicit PlayerSource(const QString &path);
    ~PlayerSource();
    PlayerSource(const PlayerSource &) = delete;
    PlayerSource &operator=(const PlayerSource &) = delete;

    // Empty when the file could not be opened.
    const QUrl &url() const { return m_url; }

private:
    std::unique_ptr<FileContent::OpenFile> m_file;
    QUrl m_url;
};
