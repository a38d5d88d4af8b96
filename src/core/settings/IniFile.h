#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// A Windows-style settings file: sections in brackets, key=value lines, names
// matched without regard to case. Every write re-reads the file, changes one key
// and replaces the file atomically, so two programs sharing it never undo each
// other's keys and a crash never leaves half a file. Lines it does not
// understand are kept byte for byte, and a rewrite keeps the file's encoding
// (UTF-8, UTF-8 or UTF-16 with a byte-order mark) and its line ends. A file
// that exists but cannot be read is never written over.
//
// Values read back exactly: reading trims the blanks around a value and removes
// one pair of quotes around it, as the system's own reader does, so a value
// that would lose something that way is written inside double quotes.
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

    // False when the file could not be written, or a value could not be stored
    // (a line break would split its line); the reason is in lastError().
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
    // Several sections in one rewrite.
    struct Section
    {
        QString name;
        std::vector<Entry> entries;
    };
    bool writeSections(const std::vector<Section> &sections);

    QString lastError() const { return m_lastError; }

    // True when the file is there but cannot be read (a folder, a pipe, no
    // permission, far too large); the reason is given in the user's language.
    bool isUnreadable(QString *reason = nullptr) const;

    // The parsed form, exposed for tests and for callers that list a section.
    QStringList keys(const QString &section) const;
    // Every key of a section with its value as readString gives it, keys in lower case, in one
    // reading of the file (the first of a key that is there twice).
    QHash<QString, QString> readSection(const QString &section) const;

    // Whether a value can stand on one line of the file.
    static bool canStore(const QString &value);

private:
    struct Content;
    Content load() const;
    bool store(const Content &content);

    QString m_path;
    QString m_lastError;
};

// Parses a decimal integer the way the settings files expect it: optional sign,
// surrounding blanks allowed, anything else (or overflow) fails.
bool parseIniInteger(const QString &text, qint64 &out);

// The folder itself when the settings file can hold its path, else its nearest
// ancestor that it can hold ("/" at the least).
QString nearestStorableFolder(const QString &folder);
