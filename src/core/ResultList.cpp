/*
 * Keeps a list of found files compactly: the text lies end to end as UTF-8 in one block, and
 * fixed-size records point into it by offset and size. A record whose location equals that of the
 * record before it reuses the same bytes, so results that arrive folder by folder store each run's
 * folder once. Type names are kept once in a table and referred to by index. Rows are appended
 * first, and complete() fills in icon, size and type by row; QString values are decoded when asked
 * for.
 */
#include "core/ResultList.h"

#include <QStringEncoder>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Names and folders are far shorter than 4 GB; a longer text is cut rather than
// wrapped around.
quint32 storedSize(qsizetype size)
{
    return quint32(std::min<qsizetype>(size, std::numeric_limits<quint32>::max()));
}

// Makes room for bytes more at the end of block, growing it by at least half so
// that appending many small texts stays amortised.
void reserveMore(QByteArray &block, qsizetype bytes)
{
    // With a capacity of 100, a need of 101 reserves 150, while a need of 400 reserves exactly
    // 400.
    const qsizetype needed = block.size() + bytes;
    if (needed > block.capacity())
        block.reserve(std::max(needed, block.capacity() + block.capacity() / 2));
}

// Appends text as UTF-8 without a temporary; returns the number of bytes written.
qsizetype appendUtf8(QByteArray &block, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    const qsizetype start = block.size();
    // requiredSpace() is an upper bound. The block is stretched to it so the encoder can write in
    // place, then cut back to the bytes really written.
    const qsizetype room = encoder.requiredSpace(text.size());
    reserveMore(block, room);
    block.resize(start + room);
    char *end = encoder.appendToBuffer(block.data() + start, text);
    block.resize(end - block.constData());
    return block.size() - start;
}

} // namespace

// Compares with the last record alone, which keeps an append cheap however long the list is. The
// result is an offset and not a pointer, so it stays valid when the block grows.
qint64 ResultList::sharedLocation(std::string_view location) const
{
    if (m_records.isEmpty())
        return -1;
    const Record &last = m_records.constLast();
    if (last.locationSize != location.size()
        || std::memcmp(m_text.constData() + last.location, location.data(), location.size()) != 0)
        return -1;
    return last.location;
}

void ResultList::appendRecord(qint64 location, qsizetype locationSize, qsizetype filenameStart)
{
    Record record;
    record.location = location;
    record.locationSize = storedSize(locationSize);
    record.filename = filenameStart;
    // The file name is taken to be everything from filenameStart to the end of the block, so this
    // must run right after the name is appended.
    record.filenameSize = storedSize(m_text.size() - filenameStart);
    m_records.append(record);
}

void ResultList::append(std::string_view location, std::string_view filename)
{
    qint64 at = sharedLocation(location);
    reserveMore(m_text, qsizetype(filename.size()) + (at < 0 ? qsizetype(location.size()) : 0));
    if (at < 0) {
        at = m_text.size();
        m_text.append(location.data(), qsizetype(location.size()));
    }
    const qsizetype filenameStart = m_text.size();
    m_text.append(filename.data(), qsizetype(filename.size()));
    appendRecord(at, qsizetype(location.size()), filenameStart);
}

void ResultList::append(const QString &location, const QString &filename)
{
    // Encoded in place first, then given back when it equals the last location.
    const qsizetype start = m_text.size();
    const qsizetype locationSize = appendUtf8(m_text, location);
    qint64 at = sharedLocation(std::string_view(m_text.constData() + start, size_t(locationSize)));
    if (at >= 0)
        m_text.truncate(start);
    else
        at = start;
    const qsizetype filenameStart = m_text.size();
    appendUtf8(m_text, filename);
    appendRecord(at, locationSize, filenameStart);
}

// Copies the batch's text and records whole, then corrects the offsets. If "/a/x" is held and the
// batch holds "/a/y" and "/b/z", shift is 4: the first new record takes location 0 from the old
// one and filename 3 + 4 = 7, the second gets location 4 + 4 = 8 and filename 7 + 4 = 11.
void ResultList::append(const ResultList &batch)
{
    if (batch.isEmpty())
        return;
    if (&batch == this) {
        // The copy gives the loop a source that does not change while this list grows.
        const ResultList copy = batch;
        append(copy);
        return;
    }
    if (isEmpty()) {
        *this = batch;
        return;
    }
    // Must be asked before the batch's records are added, as it looks at the last record.
    qint64 boundary = sharedLocation(batch.locationBytes(0));
    const qint64 batchFirstLocation = batch.m_records.constFirst().location;
    QList<quint32> types;
    // Maps the batch's type indexes to this list's. Entry 0 is the empty name, for which
    // typeIndex() returns 0, so the positions line up.
    for (const QString &name : batch.m_typeNames)
        types.append(typeIndex(name));
    const qint64 shift = m_text.size();
    const qsizetype first = m_records.size();
    m_text.append(batch.m_text);
    m_records.append(batch.m_records);
    for (qsizetype i = first; i < m_records.size(); ++i) {
        Record &record = m_records[i];
        if (boundary >= 0 && record.location == batchFirstLocation) {
            record.location = boundary;
        } else {
            // The first record with another location ends the shared run; from here on locations
            // point into the text just appended.
            boundary = -1;
            record.location += shift;
        }
        record.filename += shift;
        if (record.typeName != 0)
            record.typeName = types[record.typeName];
    }
}

void ResultList::clear()
{
    *this = ResultList();
}

QString ResultList::text(const QByteArray &block, qint64 offset, quint32 size)
{
    return QString::fromUtf8(block.constData() + offset, qsizetype(size));
}

Tfilelistitem ResultList::at(qsizetype i) const
{
    const Record &record = m_records[i];
    Tfilelistitem item;
    item.filename = text(m_text, record.filename, record.filenameSize);
    item.location = text(m_text, record.location, record.locationSize);
    item.iconindex = record.iconindex;
    item.sizekb = record.sizekb;
    // value() gives an empty string for an index out of range, so index 0 works even while the
    // table is still empty.
    item.typeName = m_typeNames.value(record.typeName);
    item.cut = record.cut;
    return item;
}

QString ResultList::filename(qsizetype i) const
{
    const Record &record = m_records[i];
    return text(m_text, record.filename, record.filenameSize);
}

QString ResultList::location(qsizetype i) const
{
    const Record &record = m_records[i];
    return text(m_text, record.location, record.locationSize);
}

QString ResultList::path(qsizetype i) const
{
    // Nothing is put between the two, so a location has to bring its own trailing separator.
    return location(i) + filename(i);
}

// The view points into the text block and holds until the list is next changed or destroyed.
std::string_view ResultList::filenameBytes(qsizetype i) const
{
    const Record &record = m_records[i];
    return std::string_view(m_text.constData() + record.filename, record.filenameSize);
}

std::string_view ResultList::locationBytes(qsizetype i) const
{
    const Record &record = m_records[i];
    return std::string_view(m_text.constData() + record.location, record.locationSize);
}

quint32 ResultList::typeIndex(const QString &typeName)
{
    if (typeName.isEmpty())
        return 0;
    auto found = m_typeIndexes.constFind(typeName);
    if (found != m_typeIndexes.constEnd())
        return *found;
    // Slot 0 is filled before the first real name, so that index 0 can mean no type.
    if (m_typeNames.isEmpty())
        m_typeNames.append(QString());
    const quint32 index = quint32(m_typeNames.size());
    m_typeNames.append(typeName);
    m_typeIndexes.insert(typeName, index);
    return index;
}

void ResultList::complete(qsizetype i, qint32 iconindex, qint32 sizekb, const QString &typeName)
{
    const quint32 type = typeIndex(typeName);
    Record &record = m_records[i];
    record.iconindex = iconindex;
    record.sizekb = sizekb;
    record.typeName = type;
}

void ResultList::setCut(qsizetype i, bool cut)
{
    // Read through at() first: the non-const operator[] would detach a list shared with a copy,
    // duplicating all records even when the flag does not change.
    if (m_records.at(i).cut != cut)
        m_records[i].cut = cut;
}

void ResultList::clearCuts()
{
    for (qsizetype i = 0; i < m_records.size(); ++i) {
        if (m_records.at(i).cut)
            m_records[i].cut = false;
    }
}
