// The preview's encoding detection: a byte-order mark is named and skipped, a
// start that is valid UTF-8 reads as UTF-8 however it is cut, and every answer
// names a character set the decoder knows.
#include "FuzzSupport.h"
#include "viewer/ViewerMode.h"

#include <QStringDecoder>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView head(reinterpret_cast<const char *>(data), qsizetype(size));
    const TextEncoding found = detectTextEncoding(head);
    FUZZ_CHECK(found.bom >= 0 && found.bom <= head.size(), "mark of %d bytes", found.bom);
    FUZZ_CHECK(QStringDecoder(found.name.constData()).isValid(), "unknown character set %s", found.name.constData());
    if (head.startsWith("\xFF\xFE"))
        FUZZ_CHECK(found.unit == TextEncoding::Unit::Utf16LE && found.bom == 2, "FF FE");
    else if (head.startsWith("\xFE\xFF"))
        FUZZ_CHECK(found.unit == TextEncoding::Unit::Utf16BE && found.bom == 2, "FE FF");
    else if (head.startsWith("\xEF\xBB\xBF"))
        FUZZ_CHECK(found.name == "UTF-8" && found.bom == 3, "EF BB BF");
    else
        FUZZ_CHECK(found.bom == 0 && found.unit == TextEncoding::Unit::Byte, "no mark");

    // The same bytes made valid UTF-8, then cut anywhere: the start of a UTF-8 file.
    const QByteArray valid = QString::fromUtf8(head).toUtf8();
    const qsizetype cut = size > 0 ? qsizetype(data[0]) % (valid.size() + 1) : 0;
    for (const QByteArrayView start : { QByteArrayView(valid), QByteArrayView(valid).first(cut) }) {
        if (start.startsWith("\xFF\xFE") || start.startsWith("\xFE\xFF"))
            continue;
        const TextEncoding utf8 = detectTextEncoding(start);
        FUZZ_CHECK(
            utf8.name == "UTF-8", "valid UTF-8 of %lld bytes read as %s", qint64(start.size()), utf8.name.constData());
    }
    return 0;
}
