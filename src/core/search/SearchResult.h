#pragma once

#include <QList>
#include <QLocale>
#include <QMetaType>
#include <QString>

// One search result as a value (the design's Tfilelistitem). A search sets name and location; the rest is
// looked up when the row is about to be shown. ResultList keeps the results
// compactly and hands each out as one of these.
struct SearchResult
{
    QString filename; // without path; empty for a volume root
    QString location; // the folder that holds it, always ending with "/"
    qint32 iconindex = 0;
    qint32 sizekb = 0; // rounded up; 0 for folders, empty files and until first shown
    QString typeName;
    bool cut = false; // shown ghosted after a cut

    QString path() const { return location + filename; }
};
Q_DECLARE_METATYPE(SearchResult)

// "###,###" + " KB", the digits grouped as the user's locale groups them; empty for 0.
QString ResultSizeText(qint32 sizekb, const QLocale &locale);
QString ResultSizeText(qint32 sizekb);

// What a result row shows of the file at the result's path now.
struct ResultDetails
{
    bool isFolder = false;
    qint32 sizekb = 0;
    QString typeName;
    QString iconName;
};

// False when neither a file nor a folder is at path.
bool ReadResultDetails(const SearchResult &item, ResultDetails &details);

// Size in KB rounded up, clamped to 32 bits.
qint32 SizeInKb(qint64 bytes);
