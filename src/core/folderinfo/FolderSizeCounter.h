#pragma once

#include "core/folderinfo/FolderSize.h"

#include <QObject>
#include <QStringList>
#include <memory>

// Counts the total size of a selection (files and folder trees) on a worker
// thread, reporting running totals on the thread the counter lives on. The worker
// frees itself; destroying the counter or starting again cancels it.
class FolderSizeCounter : public QObject
{
    Q_OBJECT

public:
    explicit FolderSizeCounter(QObject *parent = nullptr);
    ~FolderSizeCounter() override;

    // A folder of the list counts its contents, and itself only when the list
    // holds several items; a file or link counts as one file.
    void start(const QStringList &paths, HiddenNames hidden = HiddenNames::Count);
    void cancel();

    bool isRunning() const { return m_running; }
    const FolderTotals &totals() const { return m_totals; }

signals:
    void progress(const FolderTotals &totals);
    void finished(const FolderTotals &totals);

private:
    struct Shared;
    void deliver(quint64 generation, const FolderTotals &totals, bool done);

    std::shared_ptr<Shared> m_shared;
    quint64 m_generation = 0;
    bool m_running = false;
    FolderTotals m_totals;
};
