// Clipboard offers of files from other programs (text/uri-list, the "copy"/"cut" list):
// whatever they hold, every path taken is absolute and whole (no NUL, no query or fragment
// cut off), every entry is either taken or refused, and a path put on the clipboard by us
// comes back as the very same bytes.
//
// Input: the first byte picks the format, the rest is the offer.
#include "FuzzSupport.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/FileName.h"

#include <cstdint>

namespace {

// The lines a reader of the offer must decide about: neither empty nor a comment.
int entriesIn(const QByteArray &list)
{
    int n = 0;
    for (const QByteArray &line : list.split('\n')) {
        const QByteArray t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith('#'))
            ++n;
    }
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool gnome = data[0] & 1;
    const QByteArray offer(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    ClipboardSnapshot snapshot;
    if (gnome)
        snapshot.formats.insert(ClipboardFiles::gnomeFormat, offer);
    else
        snapshot.formats.insert(ClipboardFiles::uriListFormat, offer);
    const ClipboardFiles::FileOffer taken = ClipboardFiles::offerIn(snapshot);
    for (const QString &path : taken.paths) {
        FUZZ_CHECK(path.startsWith(QLatin1Char('/')), "relative path %s", qPrintable(path));
        const QByteArray bytes = FileName::encode(path);
        FUZZ_CHECK(!bytes.contains('\0'), "a NUL in %s", qPrintable(path));
        FUZZ_CHECK(
            ClipboardFiles::pathOfUri(ClipboardFiles::uriOf(path)) == path, "%s does not come back", qPrintable(path));
    }
    if (!gnome) {
        FUZZ_CHECK(taken.paths.size() + taken.refused.size() == entriesIn(offer), "%lld taken, %lld refused",
            static_cast<long long>(taken.paths.size()), static_cast<long long>(taken.refused.size()));
    }

    // The same bytes as a name of ours: what we offer is read back exactly, by both formats.
    QByteArray name = offer;
    name.replace('\0', '_');
    const QString path = FileName::decode("/" + name);
    for (ClipboardFiles::Transfer transfer : { ClipboardFiles::Transfer::Copy, ClipboardFiles::Transfer::Cut }) {
        ClipboardSnapshot ours;
        ours.formats = ClipboardFiles::formatsFor({ path }, transfer);
        const ClipboardFiles::FileOffer back = ClipboardFiles::offerIn(ours);
        FUZZ_CHECK(
            back.paths == QStringList { path } && back.transfer == transfer, "our own offer of %s", qPrintable(path));
    }
    return 0;
}
