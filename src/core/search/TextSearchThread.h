#pragma once

#include "core/search/TextSearch.h"

#include <QThread>

// The text search's worker (the design's TstrThread). It frees itself when it ends and is never waited
// for; everything it reports reaches the window through queued signals.
// Receivers drop signals that arrive after stop(), so a stopped search adds
// no result and sets no status text, whatever was already queued.
class TextSearchThread : public QThread
{
    Q_OBJECT
public:
    TextSearchThread(const QString &folder, const QString &text, const QString &extensionList, qint64 sizelimit,
        QObject *parent = nullptr);

    // Called on the user-interface thread.
    void stop();
    bool stopRequested() const { return m_search.stopped(); }

signals:
    void beginning(); // empty the result list: the first thing the worker does
    void examining(const QString &path);
    void found(const QString &filename, const QString &location);
    void searchFinished();

protected:
    void run() override;

private:
    TextSearch m_search;
};
