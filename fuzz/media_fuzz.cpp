// The preview's reader of media containers: any bytes, cut anywhere, give a
// container and codecs from its own lists, each codec once, film figures only
// from an MP4's sample tables, and never a read beyond the bytes (the sanitizers
// watch that).
#include "FuzzSupport.h"
#include "viewer/MediaCodecs.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const MediaCodecs::Contents found = MediaCodecs::contentsOf(bytes);
    FUZZ_CHECK(found.container == MediaCodecs::containerOf(bytes), "container judged twice differently");
    if (!found.container.isEmpty())
        FUZZ_CHECK(MediaCodecs::containerName(found.container) != found.container, "unnamed container");
    FUZZ_CHECK(found.videoFrames >= 0 && found.videoMilliseconds >= 0, "negative film figures");
    if (found.container != QLatin1String("mp4"))
        FUZZ_CHECK(found.videoFrames == 0, "sample tables read outside an MP4");
    for (const QString &codec : found.codecs) {
        FUZZ_CHECK(found.codecs.count(codec) == 1, "codec %s twice", qPrintable(codec));
        FUZZ_CHECK(MediaCodecs::codecName(codec) != codec, "unnamed codec %s", qPrintable(codec));
    }
    return 0;
}
