// What a later start, or any program of the user, sends the running Tarnwick: whatever it holds,
// a request is taken whole or not at all, every path taken is absolute and whole (no NUL), and
// a request taken, made again, is the very same bytes.
#include "FuzzSupport.h"
#include "core/namespace/FileName.h"
#include "core/navigation/OpenRequest.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<OpenRequest::Request> request = OpenRequest::decode(bytes);
    if (!request)
        return 0;
    FUZZ_CHECK(request->targets.size() <= OpenRequest::MaxTargets, "%lld targets",
        static_cast<long long>(request->targets.size()));
    for (const OpenRequest::Target &target : request->targets) {
        if (target.kind != OpenRequest::Target::Kind::Path)
            continue;
        const QByteArray path = FileName::encode(target.text);
        FUZZ_CHECK(path.startsWith('/'), "relative path %s", path.constData());
        FUZZ_CHECK(!path.contains('\0'), "a NUL in a path");
    }
    // Only texts that are UTF-8 come back as their bytes; the rest were read as text.
    bool textsAreUtf8 = true;
    for (const OpenRequest::Target &target : request->targets)
        if (target.kind == OpenRequest::Target::Kind::NotLocal && target.text.contains(QChar::ReplacementCharacter))
            textsAreUtf8 = false;
    if (textsAreUtf8) {
        const QByteArray again = OpenRequest::encode(request->targets, request->activationToken);
        FUZZ_CHECK(again == bytes, "taken as another request: %lld bytes become %lld", static_cast<long long>(size),
            static_cast<long long>(again.size()));
    }
    return 0;
}
