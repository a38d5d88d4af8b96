// The volume index side by side with the tools a user would use instead; bench/index.sh
// runs it. Modes:
//   gen TREE                        a tree of 300,000 files in 30,000 folders with Chinese names
//   build TREE OUT                  writes the index of TREE to OUT (what a rebuild does for a volume)
//   search INDEX QUERY [-i]         reads INDEX, finds QUERY, makes the results; prints their count
//   pass INDEX QUERY [-i]           the search pass alone, in milliseconds (median of 21 runs)
//   e2e INDEX QUERY [-i]            search with the results kept, in process (median of 11 runs, and the first)
#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"
#include "core/index/IndexWriter.h"
#include "core/search/ResultList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const kWords[] = { "项目", "报告", "照片", "文档", "资料", "会议", "记录", "合同", "设计", "方案", "财务",
    "预算", "年度", "总结", "计划", "测试", "数据", "备份", "客户", "产品", "说明", "手册", "图片", "音乐", "视频",
    "下载", "工作", "学习", "笔记", "草稿" };
const char *const kLatin[] = { "Report", "final", "draft", "v2", "IMG", "scan", "notes", "backup", "Data", "readme" };
const char *const kExtensions[] = { ".txt", ".docx", ".xlsx", ".pdf", ".jpg", ".png", ".mp3", ".zip", ".cpp", ".ini" };

int generate(const std::string &root)
{
    std::mt19937 random(2024);
    std::vector<std::string> folders { root };
    ::mkdir(root.c_str(), 0755);
    auto name = [&](int serial) {
        std::string n = kWords[random() % 30];
        n += kWords[random() % 30];
        if (random() % 3 == 0) {
            n += '_';
            n += kLatin[random() % 10];
        }
        n += std::to_string(serial);
        return n;
    };
    // Each new folder goes below any earlier one: a tree about ten levels deep.
    for (int i = 0; i < 30000; ++i) {
        const std::string &parent = folders[random() % folders.size()];
        std::string path = parent + "/" + name(i);
        if (::mkdir(path.c_str(), 0755) != 0) {
            std::perror(path.c_str());
            return 1;
        }
        folders.push_back(std::move(path));
    }
    for (int i = 0; i < 300000; ++i) {
        const std::string &folder = folders[1 + size_t(i) % 30000];
        const std::string path = folder + "/" + name(i) + kExtensions[random() % 10];
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
    }
    return 0;
}

// As the program writes an index: to its file as the walk goes.
int build(const QString &tree, const QString &out)
{
    IndexFileWriter file(out);
    qint64 bytes = 0;
    const FolderIndexResult result = WriteFolderIndex(tree, [&](const char *data, qsizetype size) {
        file.write(data, size);
        bytes += size;
    });
    if (result.status != FolderIndexResult::Status::Complete || !file.commit())
        return 1;
    std::printf("%lld folders, %lld files, %lld bytes\n", qint64(result.folders), qint64(result.files), bytes);
    return 0;
}

qsizetype searchOnce(const QByteArray &text, const QByteArray &query, bool caseSensitive)
{
    return SearchIndexText(std::string_view(text.constData(), size_t(text.size())),
        std::string_view(query.constData(), size_t(query.size())), caseSensitive,
        [](const IndexHit &) { return true; });
}

int search(const QString &index, const QString &query, bool caseSensitive)
{
    // The index file is the one volume of the query, as vindle searches it.
    const QFileInfo info(index);
    NameQuery q { query, caseSensitive, {}, info.absolutePath() };
    // Kept as vindle's result list keeps them.
    ResultList results;
    const QString name = info.fileName();
    // The mount point whose index file this is.
    QString mountPoint = name.left(name.size() - int(qstrlen(".fileslist")));
    mountPoint.replace(QStringLiteral("%2F"), QStringLiteral("/")).replace(QStringLiteral("%25"), QStringLiteral("%"));
    q.mountPoints << mountPoint;
    SearchIndexes(q, [&](std::string_view location, std::string_view filename, const SharedText *text) {
        results.append(location, filename, text);
        return true;
    });
    std::printf("%lld\n", qint64(results.size()));
    return 0;
}

int endToEnd(const QString &index, const QString &query, bool caseSensitive)
{
    const QFileInfo info(index);
    QString mountPoint = info.fileName().chopped(int(qstrlen(".fileslist")));
    mountPoint.replace(QStringLiteral("%2F"), QStringLiteral("/")).replace(QStringLiteral("%25"), QStringLiteral("%"));
    const NameQuery q { query, caseSensitive, { mountPoint }, info.absolutePath() };
    std::vector<double> times;
    qsizetype count = 0;
    for (int i = 0; i < 11; ++i) {
        ResultList results;
        const auto start = std::chrono::steady_clock::now();
        SearchIndexes(q, [&](std::string_view location, std::string_view filename, const SharedText *text) {
            results.append(location, filename, text);
            return true;
        });
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        count = results.size();
    }
    // The first search of the process also reads the index file; later ones find it read.
    const double first = times.front();
    std::sort(times.begin(), times.end());
    std::printf("%.3f ms, %lld results, first search %.3f ms\n", times[5], qint64(count), first);
    return 0;
}

int pass(const QString &index, const QString &query, bool caseSensitive)
{
    const QByteArray text = ReadWholeFile(index);
    const QByteArray q = query.toUtf8();
    std::vector<double> times;
    qsizetype hits = 0;
    for (int i = 0; i < 21; ++i) {
        const auto start = std::chrono::steady_clock::now();
        hits = searchOnce(text, q, caseSensitive);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f ms, %lld hits, %.2f GB/s over %lld bytes\n", times[10], qint64(hits),
        double(text.size()) / times[10] / 1e6, qint64(text.size()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    auto arg = [&](int i) { return QString::fromLocal8Bit(argv[i]); };
    const bool folded = argc > 4 && std::string(argv[4]) == "-i";
    if (mode == "gen" && argc == 3)
        return generate(argv[2]);
    if (mode == "build" && argc == 4)
        return build(arg(2), arg(3));
    if (mode == "search" && argc >= 4)
        return search(arg(2), arg(3), !folded);
    if (mode == "e2e" && argc >= 4)
        return endToEnd(arg(2), arg(3), !folded);
    if (mode == "pass" && argc >= 4)
        return pass(arg(2), arg(3), !folded);
    std::fprintf(stderr, "usage: index_bench gen TREE | build TREE OUT | search|e2e|pass INDEX QUERY [-i]\n");
    return 2;
}
