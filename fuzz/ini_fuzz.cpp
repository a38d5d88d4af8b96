// The settings reader: any file reads without harm; a value written into it reads
// back exactly as written (the writer quotes what the reader's trimming and
// unquoting would take away), every other key of the file keeps its value, and a
// section read whole gives each key's value as reading the key alone does.
//
// Input: the file. The written value is the input's last line.
#include "FuzzSupport.h"
#include "core/settings/IniFile.h"

#include <QFile>
#include <cstdint>
#include <map>

namespace {

// The sections of the text, read plainly: lines whose trimmed form starts with "[" and holds a "]".
QStringList sectionsOf(const QByteArray &text)
{
    QStringList names;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        const qsizetype end = t.indexOf(']');
        if (t.startsWith('[') && end > 0 && names.size() < 16)
            names << QString::fromUtf8(t.mid(1, end - 1).trimmed());
    }
    return names;
}

QByteArray asciiLower(const QString &name)
{
    QByteArray bytes = name.toUtf8();
    for (char &c : bytes) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString path = FuzzFolder() + QStringLiteral("/conf.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            std::abort();
    }
    IniFile ini(path);
    std::map<std::pair<QString, QString>, QString> before;
    for (const QString &section : sectionsOf(text)) {
        const QHash<QString, QString> whole = ini.readSection(section);
        for (const QString &key : ini.keys(section)) {
            const QString alone = ini.readString(section, key, QStringLiteral("\x01"));
            before.try_emplace({ section, key }, alone);
            ini.readInteger(section, key, -1);
            ini.readBool(section, key, false);
            // A key whose name is no text cannot be asked for by its shown name, nor told from
            // another shown alike (bytes that are not UTF-8 and a written U+FFFD).
            if (alone != QStringLiteral("\x01") && !key.contains(QChar::ReplacementCharacter)) {
                const QString lower = QString::fromUtf8(asciiLower(key));
                FUZZ_CHECK(whole.value(lower, QStringLiteral("\x02")) == alone,
                    "[%s] %s reads \"%s\" alone, \"%s\" with its section", qPrintable(section), qPrintable(key),
                    qPrintable(alone), qPrintable(whole.value(lower)));
            }
        }
    }

    const QString value = QString::fromUtf8(text.mid(text.lastIndexOf('\n') + 1)).remove(QLatin1Char('\r'));
    FUZZ_CHECK(ini.writeString(QStringLiteral("seach"), QStringLiteral("SeachType"), value), "write failed: %s",
        qPrintable(ini.lastError()));
    const QString back = ini.readString(QStringLiteral("Seach"), QStringLiteral("seachtype"), QStringLiteral("\x01"));
    FUZZ_CHECK(back == value, "wrote \"%s\", read \"%s\"", qPrintable(value), qPrintable(back));
    for (const auto &[where, was] : before) {
        // Names match with a–z and A–Z alike and no other letters folded.
        if (asciiLower(where.first) == "seach" && asciiLower(where.second) == "seachtype")
            continue;
        const QString now = ini.readString(where.first, where.second, QStringLiteral("\x01"));
        FUZZ_CHECK(now == was, "[%s] %s was \"%s\", is \"%s\"", qPrintable(where.first), qPrintable(where.second),
            qPrintable(was), qPrintable(now));
    }
    return 0;
}
