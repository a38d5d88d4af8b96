#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A Windows-style settings file: sections in brackets, key=value lines, names
// matched without regard to case. Every write re-reads the file, changes one key
// and replaces the file atomically, so two programs sharing it never undo each
// other's keys and a crash never leaves half a file. Lines it does not
// understand are kept byte for byte.
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &fallback) const;
    // A value that is absent, not a number or outside 32 bits gives the fallback.
    int readInteger(const QString &section, const QString &key, int fallback) const;
    qint64 readInt64(const QString &section, const QString &key, qint64 fallback) const;
    bool readBool(const QString &section, const QString &key, bool fallback) const;
    bool hasKey(const QString &section, const QString &key) const;

    // False when the file could not be written; the reason is in lastError().
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, qint64 value);
    bool writeBool(const QString &section, const QString &key, bool value);

    // Several keys of one section in one rewrite.
    struct Entry
    {
        QString key;
        QString value;
    };
    bool writeSection(const QString &section, const std::vector<Entry> &entries);

    QString lastError() const { return m_lastError; }

    // The parsed form, exposed for tests and for callers that list a section.
    QStringList keys(const QString &section) const;

private:
    std::vector<QByteArray> load() const;
    bool store(const std::vector<QByteArray> &lines);

    QString m_path;
    QString m_lastError;
};

// Parses a decimal integer the way the settings files expect it: optional sign,
// surrounding blanks allowed, anything else (or overflow) fails.
bool parseIniInteger(const QString &text, qint64 &out);
