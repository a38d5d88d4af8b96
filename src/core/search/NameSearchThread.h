#pragma once

#include "core/index/IndexSearch.h"
#include "core/search/ResultList.h"

#include <QThread>
#include <atomic>

// The name search's worker (the design's TvindleThread). Its inputs are taken when it is made; results reach
// the window in batches through queued signals, in index order. Receivers drop
// what arrives after stop(), so a stopped search adds nothing more.
class NameSearchThread : public QThread
{
    Q_OBJECT
public:
    explicit NameSearchThread(NameQuery query, QObject *parent = nullptr);

    // Safe from any thread; takes effect before the next hit.
    void stop() { m_stop.store(true); }
    bool stopRequested() const { return m_stop.load(); }

signals:
    void beginning(); // empty the result list: the first thing the worker does
    void found(const ResultList &batch);
    void searchFinished(qsizetype results);

protected:
    void run() override;

private:
    NameQuery m_query;
    std::atomic_bool m_stop { false };
};

// Status line texts of the searches.
namespace SearchTexts {
QString searching(); // "正在搜索..."
QString nameSearchDone(qsizetype results); // "共有N个文件或者目录符合条件！"
QString nameSearchStopped(qsizetype results); // "已停止，找到N个文件或目录。"
} // namespace SearchTexts
