// How names are shown (NameDisplay): every byte string that can be a name or a path, shown
// and read back unedited, is the same bytes, read back alone or as the edit of itself; what is
// shown draws as it says (no half of a character beyond U+FFFF, nothing drawn like another
// text, the note only after a GBK name); and two names drawn alike are one name.
#include "DrawnText.h"
#include "FuzzSupport.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include <QStringList>
#include <cstdint>

namespace {

// No half of a character beyond U+FFFF, and nothing drawn like another text (DrawnText): no
// character that acts or draws nothing, no blank at an end, one form of each composed text; and
// each name ends like the note exactly when it is read as GB18030.
bool drawsAsItSays(const QString &name, const QString &shown)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (QChar::isHighSurrogate(shown[i].unicode()) && i + 1 < shown.size()
            && QChar::isLowSurrogate(shown[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(shown[i].unicode()))
            return false;
    }
    if (DrawnText::of(shown) != shown)
        return false;
    const QStringList names = name.split(QLatin1Char('/')), shownNames = shown.split(QLatin1Char('/'));
    if (names.size() != shownNames.size())
        return false;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (DrawnText::endsLikeTheNote(shownNames[i]) != NameDisplay::readsAsGb18030(names[i]))
            return false;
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
        FUZZ_CHECK(drawsAsItSays(name, shown[i]), "%s shown as %s draws as %s", hexOf(names[i]).c_str(),
            shown[i].toStdString().c_str(), DrawnText::of(shown[i]).toStdString().c_str());
    }
    FUZZ_CHECK(DrawnText::of(shown[0]) != DrawnText::of(shown[1]) || names[0] == names[1], "%s and %s both show as %s",
        hexOf(names[0]).c_str(), hexOf(names[1]).c_str(), shown[0].toStdString().c_str());
    return 0;
}
