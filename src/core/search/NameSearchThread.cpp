#include "core/search/NameSearchThread.h"

#include "core/system/PostedCall.h"

#include <QElapsedTimer>

NameSearchThread::NameSearchThread(NameQuery query, QObject *parent)
    : QThread(parent)
    , m_query(std::move(query))
{
}

void NameSearchThread::run()
{
    emit beginning();
    // The rows go to the window as the search's own blocks, so a batch costs the same
    // however many results it holds. The first goes at once, so what a keystroke shows
    // comes before the rest is found; later ones now and then, so rows appear while a
    // long search runs, and the last with the count.
    ResultList batch;
    bool sent = false;
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    auto flush = [&] {
        if (!batch.isEmpty() && !stopRequested()) {
            // Qt's queue hands the batch over under a lock the thread sanitizer cannot see.
            PostedCall::handOver(this);
            emit found(batch);
            sent = true;
        }
        batch = ResultList();
        sinceFlush.restart();
    };
    const qsizetype results = SearchIndexRows(
        m_query,
        [&](std::shared_ptr<const IndexRows> rows) {
            batch.append(std::move(rows));
            if (!sent || sinceFlush.elapsed() >= 30)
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

QString nameSearchStopped(qsizetype results)
{
    return QStringLiteral("已停止，找到%1个文件或目录。").arg(results);
}

} // namespace SearchTexts
