#pragma once

#include "core/index/IndexSearch.h"
#include "core/search/SearchResult.h"
#include "core/system/SharedText.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>
#include <string_view>

// The search window's results, kept compactly: one small record per result, the
// names and locations as UTF-8 bytes in a text block, and a location equal to the
// previous result's stored once (the results of one index line share it). Pieces
// of a shared text (the index text a search ran over) are kept as positions
// into it, and the list holds that text for as long as it refers to it. Nothing
// is allocated per result. Copies share their data until one of them changes, so
// a batch crosses a queued signal without being copied.
//
// A name search's results are kept as the rows it found (IndexRows): eight bytes a
// result in blocks the search made, taken as they are, so that adding a hundred
// thousand of them costs no more than adding one. Their names and locations are read
// from the index text when asked for, and what a row shows of its file is kept only
// for the rows that were shown.
class ResultList
{
public:
    // Takes the rows as they are; the list holds them and their text.
    void append(std::shared_ptr<const IndexRows> rows);
    // The views must not point into this list. Views that lie in text are kept as
    // positions into it; others are copied. A result with a text longer than a list
    // keeps (a megabyte; no file system's names come near) is not added: false.
    bool append(std::string_view location, std::string_view filename, const SharedText *text = nullptr);
    bool append(const QString &location, const QString &filename);
    // Keeps the batch's shared locations shared, and shares a first location that
    // equals this list's last one.
    void append(const ResultList &batch);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Disposes of every record and gives their memory back.
    void clear();

    // The whole record; its texts are made on each call.
    SearchResult at(qsizetype i) const;
    QString filename(qsizetype i) const;
    QString location(qsizetype i) const;
    QString path(qsizetype i) const;
    // The stored bytes, valid until the list changes.
    std::string_view filenameBytes(qsizetype i) const;
    std::string_view locationBytes(qsizetype i) const;

    qint32 iconindex(qsizetype i) const { return details(i).iconindex; }
    qint32 sizekb(qsizetype i) const { return details(i).sizekb; }
    QString typeName(qsizetype i) const { return m_typeNames.value(details(i).typeName); }
    // Sets what a row shows of its file, and whether it is a folder.
    void complete(qsizetype i, qint32 iconindex, qint32 sizekb, const QString &typeName, bool folder = false);
    bool isFolder(qsizetype i) const { return details(i).folder; }

    bool isCut(qsizetype i) const { return details(i).cut; }
    void setCut(qsizetype i, bool cut);
    void clearCuts();

private:
    // A text of the block: its chunk (14 bits), its offset in that chunk (30 bits)
    // and its size (20 bits).
    using Span = quint64;

    // A piece of the text block: bytes of its own, or a shared text it holds.
    struct Chunk
    {
        QByteArray bytes;
        std::shared_ptr<const void> keeper;
        const char *shared = nullptr;

        const char *data() const { return shared ? shared : bytes.constData(); }
    };

    // What a row shows of its file.
    struct Details
    {
        qint32 iconindex = 0;
        qint32 sizekb = 0;
        quint16 typeName = 0; // index into m_typeNames; 0 is the empty name
        bool cut = false;
        bool folder = false;
    };

    struct Record
    {
        Span filename = 0;
        quint32 location = 0; // index into m_locations
        Details details;
    };

    // Rows in a row: records of the list's own, or rows of a search's block.
    struct Part
    {
        qsizetype first = 0; // the list's row
        qsizetype size = 0;
        qsizetype record = 0; // of an own part: its first record
        std::shared_ptr<const IndexRows> rows; // null for an own part
    };

    static constexpr int kRecordChunkBits = 14;

    const Part &partOf(qsizetype row) const;
    const Record &record(qsizetype i) const;
    Record &record(qsizetype i);
    const Details &details(qsizetype row) const;
    Details &details(qsizetype row);
    void addRecord(const Record &record);
    std::string_view bytes(Span span) const;
    // The chunk that takes the next size bytes of text.
    QByteArray &textRoom(qsizetype size);
    Span place(std::string_view text);
    Span place(QStringView text);
    // Where piece lies in text, or a copy when its position does not fit a span.
    Span keep(std::string_view piece, const SharedText &text);
    qsizetype sharedChunk(const std::shared_ptr<const void> &keeper, const char *data);
    // Whether location equals the last record's.
    bool isLastLocation(std::string_view location) const;
    void addResult(Span location, bool newLocation, Span filename);
    quint16 typeIndex(const QString &typeName);

    // Both kept in chunks that never move once full, so that growing never copies
    // what is there and the list takes little more memory than its contents.
    QList<QList<Record>> m_records;
    qsizetype m_recordCount = 0;
    QList<Part> m_parts;
    qsizetype m_size = 0;
    // Of the rows of a search's blocks that were shown or cut, by row.
    QHash<qsizetype, Details> m_rowDetails;
    QList<Chunk> m_text; // a text never spans two chunks
    qsizetype m_ownChunk = -1; // the chunk that new bytes go to
    qsizetype m_sharedChunk = -1; // the shared text used last
    QList<Span> m_locations; // one for each run of results with the same location
    QStringList m_typeNames; // empty, or the empty name first
    QHash<QString, quint16> m_typeIndexes;
};
Q_DECLARE_METATYPE(ResultList)
