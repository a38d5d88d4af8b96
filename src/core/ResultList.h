#pragma once

#include "core/Tfilelistitem.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <string_view>

// The search window's results, kept compactly: one small record per result, the
// names and locations as UTF-8 bytes in one text block, and a location equal to
// the previous result's stored once (the results of one index line share it).
// Copies share their data until one of them changes, so a batch crosses a queued
// signal without being copied.
class ResultList
{
public:
    // The views must not point into this list.
    void append(std::string_view location, std::string_view filename);
    void append(const QString &location, const QString &filename);
    // Keeps the batch's shared locations shared, and shares a first location that
    // equals this list's last one.
    void append(const ResultList &batch);

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    // Disposes of every record and gives their memory back.
    void clear();

    // The whole record; its texts are made on each call.
    Tfilelistitem at(qsizetype i) const;
    QString filename(qsizetype i) const;
    QString location(qsizetype i) const;
    QString path(qsizetype i) const;
    // The stored bytes, valid until the list changes.
    std::string_view filenameBytes(qsizetype i) const;
    std::string_view locationBytes(qsizetype i) const;

    qint32 iconindex(qsizetype i) const { return m_records[i].iconindex; }
    qint32 sizekb(qsizetype i) const { return m_records[i].sizekb; }
    QString typeName(qsizetype i) const { return m_typeNames.value(m_records[i].typeName); }
    // Sets what a row shows of its file.
    void complete(qsizetype i, qint32 iconindex, qint32 sizekb, const QString &typeName);

    bool isCut(qsizetype i) const { return m_records[i].cut; }
    void setCut(qsizetype i, bool cut);
    void clearCuts();

private:
    struct Record
    {
        qint64 location = 0; // offsets into m_text
        qint64 filename = 0;
        quint32 locationSize = 0;
        quint32 filenameSize = 0;
        qint32 iconindex = 0;
        qint32 sizekb = 0;
        quint32 typeName = 0; // index into m_typeNames; 0 is the empty name
        bool cut = false;
    };

    // Where location would be stored: the last record's when they are equal.
    qint64 sharedLocation(std::string_view location) const;
    void appendRecord(qint64 location, qsizetype locationSize, qsizetype filenameStart);
    quint32 typeIndex(const QString &typeName);
    static QString text(const QByteArray &block, qint64 offset, quint32 size);

    QList<Record> m_records;
    QByteArray m_text;
    QStringList m_typeNames; // empty, or the empty name first
    QHash<QString, quint32> m_typeIndexes;
};
Q_DECLARE_METATYPE(ResultList)
