#include "core/search/NameSearchThread.h"

#include "core/system/PostedCall.h"

#include <QElapsedTimer>

NameSearchThread::NameSearchThread(NameQuery query, QObject *parent)
    : QThread(parent)
    , m_query(std::move(query))
{
}

namespace {

// More rows than a result list shows at once.
constexpr qsizetype kFirstBatch = 128;

} // namespace

void NameSearchThread::run()
{
    emit beginning();
    // Batches keep the window's event queue short with hundreds of thousands of
    // results, and are small and frequent enough that rows appear as they are found.
    // The first is a screenful, sent at once: what a keystroke shows comes before the rest is found.
    ResultList batch;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    qsizetype batchSize = kFirstBatch;
    auto flush = [&] {
        if (!batch.isEmpty() && !stopRequested()) {
            // Qt's queue hands the batch over under a lock the thread sanitizer cannot see.
            PostedCall::handOver(this);
            emit found(batch);
            batchSize = 4096;
        }
        // The signal shares the batch's data; a fresh one is filled next.
        batch = ResultList();
        sinceFlush.restart();
    };
    const qsizetype results = SearchIndexes(
        m_query,
        // Names and locations stay in the index text read for the search, which the results then hold.
        [&](std::string_view location, std::string_view filename, const SharedText *text) {
            batch.append(location, filename, text);
            if (batch.size() >= batchSize || ((batch.size() & 255) == 1 && sinceFlush.elapsed() >= 30))
                flush();
            return true;
        },
        &m_stop);
    flush();
    if (!stopRequested())
        emit searchFinished(results);
}

namespace SearchTexts {

QString searching()
{
    return QStringLiteral("正在搜索...");
}

QString nameSearchDone(qsizetype results)
{
    return QStringLiteral("共有") + QString::number(results) + QStringLiteral("个文件或者目录符合条件！");
}

} // namespace SearchTexts
