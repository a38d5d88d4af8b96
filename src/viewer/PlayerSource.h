#pragma once

#include <QFile>
#include <QString>
#include <QUrl>

// What Qt's media player is given for a file. Its framework's back end turns a file: address into
// a path and back through Qt's own conversion, which writes U+FFFD for a byte that is not UTF-8 and
// so plays another file or none: such a file is opened here by its exact bytes and handed over by
// the name of the open file, which stays valid as long as this source lives.
class PlayerSource
{
public:
    explicit PlayerSource(const QString &path);
    PlayerSource(const PlayerSource &) = delete;
    PlayerSource &operator=(const PlayerSource &) = delete;

    // Empty when the file could not be opened.
    const QUrl &url() const { return m_url; }

private:
    QFile m_file;
    QUrl m_url;
};
