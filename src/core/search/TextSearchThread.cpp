/*
 * Runs a TextSearch on a worker thread, passing its callbacks on as signals; searchFinished
 * follows only when no stop was requested.
 */
#include "core/search/TextSearchThread.h"

TextSearchThread::TextSearchThread(
    const QString &folder, const QString &text, const QString &extensionList, qint64 sizelimit, QObject *parent)
    : QThread(parent)
    , m_search(folder, text, extensionList, sizelimit)
{
    // The object is deleted after its thread ends, so pointers to it must not be used past
    // finished().
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    m_search.setCallbacks({
        [this](const QString &path) { emit examining(path); },
        [this](const QString &filename, const QString &location) { emit found(filename, location); },
    });
}

void TextSearchThread::stop()
{
    m_search.stop();
    requestInterruption();
}

void TextSearchThread::run()
{
    emit beginning();
    m_search.run();
    if (!m_search.stopped())
        emit searchFinished();
}
