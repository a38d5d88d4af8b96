#pragma once

#include "core/search/ResultList.h"
#include "core/search/TextSearch.h"

#include <QThread>
#include <memory>
#include <mutex>

// What a text search has found and examined and the window has not taken yet. The search's
// threads put into it; the window takes all of it at once, at its own pace, so that a search
// of many files costs the window a few takes a second instead of an event per file.
class TextSearchOutbox
{
public:
    struct Taken
    {
        ResultList found;
        QString examining; // the last file examined since the last take, or empty
    };

    // Each returns true when the outbox was empty and so the taker must be told.
    bool putFound(const QString &filename, const QString &location);
    bool putExamining(const QString &path);
    Taken take();

private:
    std::mutex m_mutex;
    Taken m_waiting;
    bool m_told = false;
};

// The text search's worker (the design's TstrThread). It frees itself when it ends and is never waited
// for; what it finds waits in its outbox, and resultsWaiting tells the window once, until it is taken.
// Receivers drop what arrives after stop(), so a stopped search adds
// no result and sets no status text, whatever was already waiting.
class TextSearchThread : public QThread
{
    Q_OBJECT
public:
    TextSearchThread(const QString &folder, const QString &text, const QString &extensionList, qint64 sizelimit,
        QObject *parent = nullptr);

    // Called on the user-interface thread.
    void stop();
    bool stopRequested() const { return m_search.stopped(); }
    // Outlives the thread: the window may take from it after the worker has gone.
    std::shared_ptr<TextSearchOutbox> outbox() const { return m_outbox; }

signals:
    void beginning(); // empty the result list: the first thing the worker does
    void resultsWaiting(); // the outbox was empty and is not now
    void searchFinished(); // after all it found is in the outbox

protected:
    void run() override;

private:
    TextSearch m_search;
    std::shared_ptr<TextSearchOutbox> m_outbox = std::make_shared<TextSearchOutbox>();
};
