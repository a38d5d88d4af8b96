#include "core/search/ResultList.h"
#include "core/namespace/FileName.h"

#include <algorithm>
#include <cstring>

namespace {

// 16,384 chunks of about 1 MB each are far more text than the window ever holds;
// a shared text of more than 1 GB is copied where its positions do not fit.
constexpr int kSizeBits = 20;
constexpr int kOffsetBits = 30;
constexpr quint64 kSizeMask = (quint64(1) << kSizeBits) - 1;
constexpr quint64 kOffsetMask = (quint64(1) << kOffsetBits) - 1;
constexpr qsizetype kTextChunk = qsizetype(1) << 20;
// Names and folder paths are far shorter; a result with a longer text (only a broken
// index holds one) is not kept: cut short, it would name another file.
constexpr qsizetype kLongestText = qsizetype(kSizeMask);

constexpr quint64 span(qsizetype chunk, qsizetype offset, qsizetype size)
{
    return (quint64(chunk) << (kOffsetBits + kSizeBits)) | (quint64(offset) << kSizeBits) | quint64(size);
}

constexpr qsizetype chunkOf(quint64 span)
{
    return qsizetype(span >> (kOffsetBits + kSizeBits));
}

} // namespace

const ResultList::Record &ResultList::record(qsizetype i) const
{
    return m_records[i >> kRecordChunkBits][i & ((qsizetype(1) << kRecordChunkBits) - 1)];
}

ResultList::Record &ResultList::record(qsizetype i)
{
    return m_records[i >> kRecordChunkBits][i & ((qsizetype(1) << kRecordChunkBits) - 1)];
}

const ResultList::Part &ResultList::partOf(qsizetype row) const
{
    const auto after = std::upper_bound(
        m_parts.cbegin(), m_parts.cend(), row, [](qsizetype r, const Part &part) { return r < part.first; });
    return *(after - 1);
}

const ResultList::Details &ResultList::details(qsizetype row) const
{
    static const Details none;
    const Part &part = partOf(row);
    if (!part.rows)
        return record(part.record + (row - part.first)).details;
    const auto found = m_rowDetails.constFind(row);
    return found == m_rowDetails.cend() ? none : *found;
}

ResultList::Details &ResultList::details(qsizetype row)
{
    const Part &part = partOf(row);
    if (!part.rows)
        return record(part.record + (row - part.first)).details;
    return m_rowDetails[row];
}

void ResultList::addRecord(const Record &record)
{
    const qsizetype chunkSize = qsizetype(1) << kRecordChunkBits;
    if (m_records.isEmpty() || m_records.constLast().size() == chunkSize) {
        QList<Record> chunk;
        // The first chunk grows with the list, so that a short list stays small.
        if (!m_records.isEmpty())
            chunk.reserve(chunkSize);
        m_records.append(chunk);
    }
    m_records.last().append(record);
    if (m_parts.isEmpty() || m_parts.constLast().rows)
        m_parts.append(Part { m_size, 0, m_recordCount, nullptr });
    ++m_parts.last().size;
    ++m_recordCount;
    ++m_size;
}

void ResultList::append(std::shared_ptr<const IndexRows> rows)
{
    if (!rows || rows->rows.empty())
        return;
    const qsizetype size = qsizetype(rows->rows.size());
    m_parts.append(Part { m_size, size, 0, std::move(rows) });
    m_size += size;
}

std::string_view ResultList::bytes(Span span) const
{
    return std::string_view(
        m_text[chunkOf(span)].data() + ((span >> kSizeBits) & kOffsetMask), size_t(span & kSizeMask));
}

QByteArray &ResultList::textRoom(qsizetype size)
{
    if (m_ownChunk < 0 || m_text.at(m_ownChunk).bytes.size() + size >= kTextChunk) {
        Chunk chunk;
        // The first chunk grows with the list, so that a short list stays small.
        if (m_ownChunk >= 0)
            chunk.bytes.reserve(std::max(size, kTextChunk));
        m_text.append(chunk);
        m_ownChunk = m_text.size() - 1;
    }
    return m_text[m_ownChunk].bytes;
}

qsizetype ResultList::sharedChunk(const std::shared_ptr<const void> &keeper, const char *data)
{
    if (m_sharedChunk < 0 || m_text.at(m_sharedChunk).shared != data) {
        // A list holds the texts of a few volumes at most.
        m_sharedChunk = -1;
        for (qsizetype c = 0; c < m_text.size() && m_sharedChunk < 0; ++c) {
            if (m_text.at(c).shared == data)
                m_sharedChunk = c;
        }
        if (m_sharedChunk < 0) {
            Chunk chunk;
            chunk.keeper = keeper;
            chunk.shared = data;
            m_text.append(chunk);
            m_sharedChunk = m_text.size() - 1;
        }
    }
    return m_sharedChunk;
}

ResultList::Span ResultList::keep(std::string_view piece, const SharedText &text)
{
    const qsizetype offset = piece.data() - text.text.data();
    if (quint64(offset) > kOffsetMask)
        return place(piece);
    return span(sharedChunk(text.keeper, text.text.data()), offset, qsizetype(piece.size()));
}

ResultList::Span ResultList::place(std::string_view text)
{
    const qsizetype size = qsizetype(text.size());
    QByteArray &chunk = textRoom(size);
    const qsizetype offset = chunk.size();
    chunk.append(text.data(), size);
    return span(m_ownChunk, offset, size);
}

ResultList::Span ResultList::place(QStringView text)
{
    // Encoded straight into the chunk, no temporary per text, as the name's own bytes:
    // a byte that is not UTF-8 (a lone surrogate of FileName) becomes that byte again.
    QByteArray &chunk = textRoom(text.size() * 3);
    const qsizetype offset = chunk.size();
    FileName::appendEncoded(chunk, text);
    return span(m_ownChunk, offset, chunk.size() - offset);
}

bool ResultList::isLastLocation(std::string_view location) const
{
    if (m_locations.isEmpty())
        return false;
    const std::string_view last = bytes(m_locations.constLast());
    return last.size() == location.size() && std::memcmp(last.data(), location.data(), location.size()) == 0;
}

void ResultList::addResult(Span location, bool newLocation, Span filename)
{
    if (newLocation)
        m_locations.append(location);
    Record record;
    record.filename = filename;
    record.location = quint32(m_locations.size() - 1);
    addRecord(record);
}

bool ResultList::append(std::string_view location, std::string_view filename, const SharedText *text)
{
    if (qsizetype(location.size()) > kLongestText || qsizetype(filename.size()) > kLongestText)
        return false;
    const bool newLocation = !isLastLocation(location);
    Span at = 0;
    if (newLocation)
        at = text && text->holds(location) ? keep(location, *text) : place(location);
    const Span name = text && text->holds(filename) ? keep(filename, *text) : place(filename);
    addResult(at, newLocation, name);
    return true;
}

bool ResultList::append(const QString &location, const QString &filename)
{
    // No unit takes more than three bytes, nor fewer than one.
    if (location.size() > kLongestText || filename.size() > kLongestText)
        return false;
    if (location.size() * 3 > kLongestText || filename.size() * 3 > kLongestText) {
        const QByteArray l = FileName::encode(location);
        const QByteArray f = FileName::encode(filename);
        return append(
            std::string_view(l.constData(), size_t(l.size())), std::string_view(f.constData(), size_t(f.size())));
    }
    // Placed first, and given back when it equals the last location.
    const Span at = place(QStringView(location));
    const bool newLocation = !isLastLocation(bytes(at));
    if (!newLocation)
        m_text[chunkOf(at)].bytes.truncate(qsizetype((at >> kSizeBits) & kOffsetMask));
    addResult(at, newLocation, place(QStringView(filename)));
    return true;
}

void ResultList::append(const ResultList &batch)
{
    if (batch.isEmpty())
        return;
    if (&batch == this) {
        const ResultList copy = batch;
        append(copy);
        return;
    }
    if (isEmpty()) {
        *this = batch;
        return;
    }
    // Each chunk of the batch's own text goes whole into one of this list's chunks,
    // and a shared text it holds is held here too; a span of a batch's chunk moves
    // by what is added to it here.
    QList<quint64> moved;
    moved.reserve(batch.m_text.size());
    for (qsizetype c = 0; c < batch.m_text.size(); ++c) {
        const Chunk &from = batch.m_text[c];
        if (from.shared) {
            moved.append(span(sharedChunk(from.keeper, from.shared), 0, 0) - span(c, 0, 0));
        } else {
            QByteArray &to = textRoom(from.bytes.size());
            moved.append(span(m_ownChunk, to.size(), 0) - span(c, 0, 0));
            to.append(from.bytes);
        }
    }
    // The batch's first location, when it equals this list's last, is that one;
    // the batch's other locations follow this list's.
    const bool shared = !batch.m_locations.isEmpty() && isLastLocation(batch.bytes(batch.m_locations[0]));
    const quint32 base = quint32(m_locations.size() - (shared ? 1 : 0));
    for (qsizetype k = shared ? 1 : 0; k < batch.m_locations.size(); ++k) {
        const Span location = batch.m_locations[k];
        m_locations.append(location + moved[chunkOf(location)]);
    }
    QList<quint16> types;
    for (const QString &name : batch.m_typeNames)
        types.append(typeIndex(name));
    auto typeHere = [&](quint16 type) { return type != 0 ? types[type] : quint16(0); };
    const qsizetype start = m_size;
    for (const Part &part : batch.m_parts) {
        if (part.rows) {
            append(part.rows);
            continue;
        }
        for (qsizetype i = 0; i < part.size; ++i) {
            Record record = batch.record(part.record + i);
            record.filename += moved[chunkOf(record.filename)];
            record.location += base;
            record.details.typeName = typeHere(record.details.typeName);
            addRecord(record);
        }
    }
    // Only the rows that were shown or cut have details: a batch's other rows cost nothing here.
    for (auto it = batch.m_rowDetails.cbegin(); it != batch.m_rowDetails.cend(); ++it) {
        Details details = it.value();
        details.typeName = typeHere(details.typeName);
        m_rowDetails.insert(start + it.key(), details);
    }
}

void ResultList::clear()
{
    *this = ResultList();
}

SearchResult ResultList::at(qsizetype i) const
{
    const Details &d = details(i);
    SearchResult item;
    item.filename = filename(i);
    item.location = location(i);
    item.iconindex = d.iconindex;
    item.sizekb = d.sizekb;
    item.typeName = m_typeNames.value(d.typeName);
    item.cut = d.cut;
    return item;
}

QString ResultList::filename(qsizetype i) const
{
    const std::string_view text = filenameBytes(i);
    return FileName::decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

QString ResultList::location(qsizetype i) const
{
    const std::string_view text = locationBytes(i);
    return FileName::decode(QByteArrayView(text.data(), qsizetype(text.size())));
}

QString ResultList::path(qsizetype i) const
{
    return location(i) + filename(i);
}

std::string_view ResultList::filenameBytes(qsizetype i) const
{
    const Part &part = partOf(i);
    if (part.rows)
        return part.rows->filename(i - part.first);
    return bytes(record(part.record + (i - part.first)).filename);
}

std::string_view ResultList::locationBytes(qsizetype i) const
{
    const Part &part = partOf(i);
    if (part.rows)
        return part.rows->location(i - part.first);
    return bytes(m_locations[record(part.record + (i - part.first)).location]);
}

quint16 ResultList::typeIndex(const QString &typeName)
{
    if (typeName.isEmpty())
        return 0;
    auto found = m_typeIndexes.constFind(typeName);
    if (found != m_typeIndexes.constEnd())
        return *found;
    if (m_typeNames.isEmpty())
        m_typeNames.append(QString());
    // The platform knows about a thousand types; past 65,535 distinct names a row
    // shows no type rather than another row's.
    if (m_typeNames.size() > 0xFFFF)
        return 0;
    const quint16 index = quint16(m_typeNames.size());
    m_typeNames.append(typeName);
    m_typeIndexes.insert(typeName, index);
    return index;
}

void ResultList::complete(qsizetype i, qint32 iconindex, qint32 sizekb, const QString &typeName, bool folder)
{
    const quint16 type = typeIndex(typeName);
    Details &d = details(i);
    d.iconindex = iconindex;
    d.sizekb = sizekb;
    d.typeName = type;
    d.folder = folder;
}

void ResultList::setCut(qsizetype i, bool cut)
{
    if (std::as_const(*this).details(i).cut != cut)
        details(i).cut = cut;
}

void ResultList::clearCuts()
{
    for (qsizetype c = 0; c < m_records.size(); ++c) {
        for (qsizetype j = 0; j < m_records.at(c).size(); ++j) {
            if (m_records.at(c).at(j).details.cut)
                m_records[c][j].details.cut = false;
        }
    }
    for (auto it = m_rowDetails.begin(); it != m_rowDetails.end(); ++it)
        it->cut = false;
}
