/*
 * Runs a text search on a worker thread and gathers its hits and the latest examined path in a
 * mutex-guarded outbox. The search's callbacks put into it, and only the first put after a take
 * emits resultsWaiting, so many hits cost one signal.
 */
#include "core/search/TextSearchThread.h"

namespace {

// How often the file being examined is told: a person reads the status line no faster.
constexpr std::chrono::milliseconds kExaminingEvery { 50 };

} // namespace

bool TextSearchOutbox::putFound(const QString &filename, const QString &location)
{
    std::lock_guard lock(m_mutex);
    m_waiting.found.append(location, filename);
    return !std::exchange(m_told, true);
}

bool TextSearchOutbox::putExamining(const QString &path)
{
    std::lock_guard lock(m_mutex);
    m_waiting.examining = path;
    return !std::exchange(m_told, true);
}

TextSearchOutbox::Taken TextSearchOutbox::take()
{
    std::lock_guard lock(m_mutex);
    // Reset under the same lock as the swap, so a put lands either in this batch or in the next
    // with a fresh signal.
    m_told = false;
    return std::exchange(m_waiting, Taken());
}

TextSearchThread::TextSearchThread(
    const QString &folder, const QString &text, const QString &extensionList, qint64 sizelimit, QObject *parent)
    : QThread(parent)
    , m_search(folder, text, extensionList, sizelimit)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    m_search.setExaminingEvery(kExaminingEvery);
    m_search.setCallbacks({
        [this](const QString &path) {
            if (m_outbox->putExamining(path))
                emit resultsWaiting();
        },
        [this](const QString &filename, const QString &location) {
            if (m_outbox->putFound(filename, location))
                emit resultsWaiting();
        },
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
    // A stopped search ends without searchFinished, so that signal always means the walk ran
    // through.
    if (!m_search.stopped())
        emit searchFinished();
}
