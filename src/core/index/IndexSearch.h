#pragma once

#include "core/system/SharedText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

// Name searches in the volume index (IndexFormat.h): the hit rules, and the
// search of the index files of the checked volumes.
// Turns a–z into A–Z and leaves every other unit unchanged.
void FoldAsciiCase(char *data, qsizetype size);
void FoldAsciiCase(char16_t *data, qsizetype size);

// The 0-based position of the first occurrence of pattern in text at or after
// start, -1 when there is none or pattern is empty. Linear in the text.
qsizetype FindSubstring(std::string_view text, std::string_view pattern, qsizetype start);
qsizetype FindSubstring(std::u16string_view text, std::u16string_view pattern, qsizetype start);

// One name-search hit in an index text, as positions in that text.
struct IndexHit
{
    enum class Kind { Folder, File };
    Kind kind = Kind::File;
    qsizetype lineStart = 0; // first unit of the line
    qsizetype pathEnd = 0; // where the line's "//" begins: the folder path is [lineStart, pathEnd)
    qsizetype nameStart = 0; // the found name is [nameStart, nameEnd); for a folder it lies in the path
    qsizetype nameEnd = 0;
};

// Runs the hit rules over one index text: a hit ends at the first "/" at or
// after it; the "/" that begins the line's "//" makes a folder hit, one after the
// "//" a file hit, any other (or none before the line's end) no result. The next
// search begins after that "/", so a name gives one result at most. onHit returns
// false to stop. Returns the number of hits.
qsizetype SearchIndexText(std::string_view text, std::string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit);
qsizetype SearchIndexText(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit);

struct NameQuery
{
    QString text;
    bool caseSensitive = false;
    QStringList mountPoints; // the checked volumes, in list order
    QString indexFolder;
    QByteArray charset = {}; // the index text's character set; empty: the locale's
};

// Reads the index files of these volumes into the memory the searches keep them in,
// unless held there unchanged already, so that the next search reads nothing. Blocks:
// call it from a worker.
// Ends early when stop is set.
void HoldIndexes(const QString &indexFolder, const QStringList &mountPoints, const std::atomic_bool *stop = nullptr);

// Searches the index files of the query's volumes in order and hands every result
// to found, in index order, as the folder that holds it (ending with "/") and its
// name, both the bytes of the index (the names' own) and valid only during the
// call. Only this user's own index files are read (IndexFormat.h says which lines
// of them), so a file that others could write, or a link, gives no results; nor
// does a file that cannot be read. Ends early when stop is set or found returns
// false. Returns the number of results.
qsizetype SearchIndexes(const NameQuery &query,
    const std::function<bool(std::string_view location, std::string_view filename)> &found,
    const std::atomic_bool *stop = nullptr);

// The same, with the text the views point into when it outlives the call: while
// its keeper is held, the views stay valid (null when they last only for the call).
using NameResultSink
    = std::function<bool(std::string_view location, std::string_view filename, const SharedText *text)>;
qsizetype SearchIndexes(const NameQuery &query, const NameResultSink &found, const std::atomic_bool *stop = nullptr);

// One result as where it lies in its index text: the start of its line and of its
// name. Its location and name are read from the text when they are asked for.
struct IndexRow
{
    quint32 lineStart = 0;
    quint32 nameStart = 0;
};

// Results found in one index text, in its order, with the text they lie in (held
// for as long as they are). Never changed once handed out, so any thread reads them.
struct IndexRows
{
    SharedText text;
    std::vector<IndexRow> rows;

    // What SearchIndexes hands out for the row: the folder that holds it (ending
    // with "/") and its name.
    std::string_view location(qsizetype i) const;
    std::string_view filename(qsizetype i) const;
};

// A result whose name or location is longer than this is left out: no file system
// takes such a name, only a broken index holds one, and a window cannot show it.
inline constexpr qsizetype kLongestResultText = (qsizetype(1) << 20) - 1;

// The search of SearchIndexes, its results handed over as rows: in order, in pieces
// (never empty), on the calling thread. A held index is searched in parts at once on
// the helpers, and the first rows are handed over as soon as they are found. found
// returns false to stop. Returns the number of results, all counted once it ends
// without a stop. SearchIndexes hands out the same results.
using IndexRowSink = std::function<bool(std::shared_ptr<const IndexRows> rows)>;
qsizetype SearchIndexRows(const NameQuery &query, const IndexRowSink &found, const std::atomic_bool *stop = nullptr);
