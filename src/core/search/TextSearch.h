#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class SearchPool;

// Finds the files below a folder whose content holds a text, one walk of the
// tree per extension. The walk hands each file to a pool of threads, which read
// it a piece at a time and search it in the encoding its byte-order mark names;
// the hits are reported in the walk's order all the same.
class TextSearch
{
public:
    // How much of a file a thread reads at a time.
    static constexpr qsizetype kPieceBytes = 256 * 1024;

    struct Callbacks
    {
        std::function<void(const QString &path)> examining; // each file read
        std::function<void(const QString &filename, const QString &location)> found;
    };

    TextSearch(QString folder, QString text, QString extensionList, qint64 sizelimit);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

    // Threads that search files: 1 searches on the walk's own thread, 0 (the default) as
    // many as the machine has processors.
    void setThreads(int threads) { m_threads = threads; }
    // examining at most once in each interval (0, the default: for every file), for a status
    // line that a person reads.
    void setExaminingEvery(std::chrono::milliseconds every) { m_examiningEvery = every; }

    // Runs every extension of the list in order; returns early once stop() was called.
    // examining and found are called on any of the search's threads, one call at a time,
    // in the walk's order: examining for each regular file within the limit, as it is read
    // (with threads, once it is read), found for each that holds the text.
    void run();
    // One walk of the tree for one extension, on this thread alone: each folder's own
    // files, then each sub-folder's whole tree in enumeration order.
    void SearchFolder(const QString &folder, const QString &text, const QString &extension);

    // The status line's texts: the file being examined, and the end of a search.
    static QString examiningText(const QString &path); // "当前搜索的文件：" + path
    static QString doneText(qsizetype results); // "共有N个文件符合条件！"
    static QString stoppedText(qsizetype results); // "已停止，找到N个文件。"

    // Safe from any thread; takes effect before the next file or hit, and every thread of
    // the search ends within a piece of the file it is reading.
    void stop() { m_stopped.store(true, std::memory_order_relaxed); }
    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

private:
    int threadsToUse() const;
    void searchTree(SearchPool &pool, const QByteArray &root, const QString &pattern);
    std::vector<std::string> searchFolder(
        SearchPool &pool, int dirFd, const QByteArray &folder, const QString &pattern, quint64 device);

    QString m_folder;
    QString m_text;
    QString m_extensionList;
    qint64 m_sizelimit;
    int m_threads = 0;
    std::chrono::milliseconds m_examiningEvery {};
    Callbacks m_callbacks;
    std::atomic<bool> m_stopped { false };
};

// The extension list split at "|": quoted items, blanks ending items, a final
// "|" giving one empty item (which matches every name).
QStringList splitExtensionList(const QString &text);

// Megabytes in the user's locale, truncated to bytes. A negative limit is kept
// (it admits no file); limits beyond 2 GB fit because the count is 64-bit.
bool parseSizeLimit(const QString &text, qint64 &bytes);
// The conversion error shown for a size limit that is not a number.
QString sizeLimitError(const QString &text);

// The 1-based position of the first occurrence of text in the file's decoded
// content, or 0. FF FE, FE FF and EF BB BF select UTF-16 LE, UTF-16 BE and
// UTF-8; anything else is read in the locale's character set.
qint64 FileContainsText(const QString &text, const QString &path);
