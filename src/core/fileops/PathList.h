#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// A path list: every full path followed by one U+0000, the unit of exchange between
// a selection, the clipboard and a file operation. The empty list is the empty text.
namespace PathList {

QString fromPaths(const QStringList &paths);
// Paths in order; text after the last U+0000 counts as one more path.
QStringList toPaths(const QString &pathList);

} // namespace PathList

// Paths as the bytes the system holds, end to end: a large selection handed to a worker in one block.
struct NativePathList
{
    QByteArray bytes;
    std::vector<qsizetype> ends;

    qsizetype size() const { return qsizetype(ends.size()); }
    QByteArrayView at(qsizetype i) const
    {
        const qsizetype from = i > 0 ? ends[std::size_t(i - 1)] : 0;
        return QByteArrayView(bytes).sliced(from, ends[std::size_t(i)] - from);
    }
    void append(QByteArrayView path)
    {
        bytes.append(path);
        ends.push_back(bytes.size());
    }
};

// Paths made where they are needed (on a worker): how many there are, and how to make them.
struct NativePathSource
{
    qsizetype count = 0;
    std::function<NativePathList()> make;
};
