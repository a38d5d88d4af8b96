// How names are shown (NameDisplay): every byte string that can be a name or a path, shown
// and read back unedited, is the same bytes, read back alone or as the edit of itself; what is
// shown draws as it says (no half of a character beyond U+FFFF, no control that acts); and two
// names that show alike are one name.
#include "FuzzSupport.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include <cstdint>

namespace {

bool drawsAsItSays(const QString &shown)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        char32_t c = shown[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && QChar::isLowSurrogate(shown[i + 1].unicode())) {
            c = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            return false;
        }
        if (NameDisplay::isEscaped(c))
            return false;
    }
    return true;
}

std::string hexOf(const QByteArray &bytes)
{
    return bytes.toHex(' ').toStdString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Two names, split at the first NUL: no name holds one.
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray names[] = { nul < 0 ? input : input.left(nul),
        nul < 0 ? QByteArray() : input.mid(nul + 1).replace('\0', QByteArray()) };
    QString shown[2];
    for (int i = 0; i < 2; ++i) {
        const QString name = FileName::decode(names[i]);
        shown[i] = NameDisplay::shown(name);
        const QByteArray read = FileName::encode(NameDisplay::fromShown(shown[i]));
        FUZZ_CHECK(read == names[i], "%s shown as %s reads back as %s", hexOf(names[i]).c_str(),
            shown[i].toStdString().c_str(), hexOf(read).c_str());
        const QByteArray edited = FileName::encode(NameDisplay::fromEdited(name, shown[i]));
        FUZZ_CHECK(edited == names[i], "%s left unedited is %s", hexOf(names[i]).c_str(), hexOf(edited).c_str());
        FUZZ_CHECK(drawsAsItSays(shown[i]), "%s shown as %s", hexOf(names[i]).c_str(), shown[i].toStdString().c_str());
    }
    FUZZ_CHECK(shown[0] != shown[1] || names[0] == names[1], "%s and %s both show as %s", hexOf(names[0]).c_str(),
        hexOf(names[1]).c_str(), shown[0].toStdString().c_str());
    return 0;
}
