/*
 * Turns names into byte strings that can be sorted by plain comparison, using an ICU collator. The
 * constructor opens and configures the collator, append() writes one key after another through a
 * shared scratch buffer, and the destructor closes it. If no collator could be opened, append()
 * builds a simpler key from the code units.
 */
#include "core/namespace/CollationKey.h"

#include "core/settings/UiLocale.h"

#include <unicode/ucol.h>
#include <vector>

struct CollationKeyMaker::Private
{
    UCollator *collator = nullptr;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(256);
};

CollationKeyMaker::CollationKeyMaker()
    : d(std::make_unique<Private>())
{
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = uiLocale().name().toLatin1();
    d->collator = ucol_open(locale.constData(), &status);
    if (U_FAILURE(status)) {
        // ICU calls return at once when handed a failed status, so it is cleared before the second
        // attempt.
        status = U_ZERO_ERROR;
        d->collator = ucol_open("", &status);
    }
    if (d->collator) {
        status = U_ZERO_ERROR;
        // Digits compare as numbers: "file2" sorts before "file10".
        ucol_setAttribute(d->collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        // Case is a tertiary difference, so at secondary strength "a" and "A" get the same key
        // while accents still count.
        ucol_setAttribute(d->collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    }
}

CollationKeyMaker::~CollationKeyMaker()
{
    if (d->collator)
        ucol_close(d->collator);
}

void CollationKeyMaker::append(const QString &text, std::string &out)
{
    if (!d->collator) {
        // No collator: the text's own code units, still ending in zero.
        for (QChar c : text) {
            // The set lowest bit keeps zero bytes out of the key: "A" (U+0041) becomes 01 41.
            out.push_back(char(c.unicode() >> 8 | 1));
            out.push_back(char((c.unicode() & 0xFF) | 1));
        }
        out.push_back('\0');
        return;
    }
    const UChar *chars = reinterpret_cast<const UChar *>(text.utf16());
    int32_t needed
        = ucol_getSortKey(d->collator, chars, int32_t(text.size()), d->buffer.data(), int32_t(d->buffer.size()));
    // When the buffer is too small, ICU reports the size needed and the contents are unusable, so
    // the key is made again. The buffer keeps its new size for later names.
    if (needed > int32_t(d->buffer.size())) {
        d->buffer.resize(std::size_t(needed));
        needed = ucol_getSortKey(d->collator, chars, int32_t(text.size()), d->buffer.data(), int32_t(d->buffer.size()));
    }
    // The key's own terminating zero is part of what ucol_getSortKey reports.
    out.append(reinterpret_cast<const char *>(d->buffer.data()), std::size_t(needed));
}
