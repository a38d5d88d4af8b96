/*
 * Works out which demuxers or decoders a media file lacks and names the package that supplies
 * them. missingFor looks up the container and codec ids in two tables, and installed tests a row's
 * element names against the override list or the GStreamer registry. The answer is yes, no or
 * unknown, and only a definite no is reported. Ids absent from the tables produce no entry. The
 * override is shared state under a mutex, while the registry functions are resolved once, on first
 * use.
 */
#include "core/system/MediaSupport.h"

#include <QLibrary>
#include <mutex>

// The framework is GStreamer, which the player's back end has loaded and set up
// by the time anything failed to play. Its registry is asked through the few
// functions needed, looked up in the loaded library, so the programs need no
// headers of it to build and start without it.
namespace {

// One row ties an id, which is matched exactly and with its case, to interchangeable element names
// and the package to suggest when none of them is present.
struct Part
{
    const char *id;
    std::initializer_list<const char *> elements; // any one of them will do
    const char *package;
};

const Part kContainers[] = {
    { "mp4", { "qtdemux", "avdemux_mov" }, "gstreamer1.0-plugins-good" },
    { "matroska", { "matroskademux", "avdemux_matroska" }, "gstreamer1.0-plugins-good" },
    { "mpegts", { "tsdemux", "avdemux_mpegts" }, "gstreamer1.0-plugins-bad" },
    { "ivf", { "ivfparse", "avdemux_ivf" }, "gstreamer1.0-plugins-bad" },
    { "ogg", { "oggdemux" }, "gstreamer1.0-plugins-base" },
    { "avi", { "avidemux" }, "gstreamer1.0-plugins-good" },
    { "flv", { "flvdemux" }, "gstreamer1.0-plugins-good" },
};

const Part kCodecs[] = {
    { "h264", { "avdec_h264", "openh264dec", "vah264dec", "vaapih264dec", "v4l2h264dec" }, "gstreamer1.0-libav" },
    { "h265", { "avdec_h265", "libde265dec", "vah265dec", "vaapih265dec" }, "gstreamer1.0-libav" },
    { "av1", { "dav1ddec", "av1dec", "avdec_av1" }, "gstreamer1.0-plugins-bad" },
    { "vp8", { "vp8dec", "avdec_vp8" }, "gstreamer1.0-plugins-good" },
    { "vp9", { "vp9dec", "avdec_vp9" }, "gstreamer1.0-plugins-good" },
    { "mpeg1", { "avdec_mpeg1video", "mpeg2dec" }, "gstreamer1.0-libav" },
    { "mpeg2", { "avdec_mpeg2video", "mpeg2dec" }, "gstreamer1.0-libav" },
    { "mpeg4", { "avdec_mpeg4" }, "gstreamer1.0-libav" },
    { "theora", { "theoradec" }, "gstreamer1.0-plugins-base" },
    { "aac", { "avdec_aac", "faad", "fdkaacdec" }, "gstreamer1.0-libav" },
    { "mp3", { "mpg123audiodec", "avdec_mp3" }, "gstreamer1.0-plugins-good" },
    { "ac3", { "avdec_ac3", "a52dec" }, "gstreamer1.0-libav" },
    { "eac3", { "avdec_eac3" }, "gstreamer1.0-libav" },
    { "opus", { "opusdec" }, "gstreamer1.0-plugins-base" },
    { "vorbis", { "vorbisdec" }, "gstreamer1.0-plugins-base" },
    { "flac", { "flacdec" }, "gstreamer1.0-plugins-good" },
    { "alac", { "avdec_alac" }, "gstreamer1.0-libav" },
    { "dts", { "avdec_dca", "dtsdec" }, "gstreamer1.0-libav" },
};

std::mutex g_lock;
// Unset means the real registry is asked. A set but empty list counts as nothing installed, so the
// known ids are then reported missing.
std::optional<QStringList> g_override; // guarded by g_lock

class Registry
{
public:
    Registry()
    {
        // Major version 0 makes QLibrary look for libgstreamer-1.0.so.0. Destroying the local
        // object does not unload the library, so the resolved pointers stay usable.
        QLibrary library(QStringLiteral("gstreamer-1.0"), 0);
        if (!library.load())
            return;
        m_initialized = reinterpret_cast<int (*)()>(library.resolve("gst_is_initialized"));
        m_get = reinterpret_cast<void *(*)()>(library.resolve("gst_registry_get"));
        m_lookup = reinterpret_cast<void *(*)(void *, const char *)>(library.resolve("gst_registry_lookup_feature"));
        m_unref = reinterpret_cast<void (*)(void *)>(library.resolve("gst_object_unref"));
    }
    // Unknown (nullopt) when the framework is not loaded or not set up.
    std::optional<bool> has(const char *element) const
    {
        // Set-up is asked about on each call, since it may come after the pointers were resolved,
        // and the registry must not be queried before it.
        if (!m_initialized || !m_get || !m_lookup || !m_unref || !m_initialized())
            return std::nullopt;
        void *feature = m_lookup(m_get(), element);
        // The lookup hands over a reference, which must be dropped or the feature leaks.
        if (feature)
            m_unref(feature);
        return feature != nullptr;
    }

private:
    int (*m_initialized)() = nullptr;
    void *(*m_get)() = nullptr;
    void *(*m_lookup)(void *, const char *) = nullptr;
    void (*m_unref)(void *) = nullptr;
};

// One of the part's elements is there; unknown when the framework cannot say.
std::optional<bool> installed(const Part &part, const std::optional<QStringList> &names)
{
    static const Registry registry;
    for (const char *element : part.elements) {
        const std::optional<bool> here
            = names ? std::optional<bool>(names->contains(QLatin1String(element))) : registry.has(element);
        // Only the registry can give unknown, and that ends the search without a verdict on the
        // part.
        if (!here)
            return std::nullopt;
        if (*here)
            return true;
    }
    return false;
}

template <std::size_t N> const Part *find(const Part (&parts)[N], const QString &id)
{
    for (const Part &part : parts)
        if (id == QLatin1String(part.id))
            return &part;
    return nullptr;
}

} // namespace

namespace MediaSupport {

QList<MissingPart> missingFor(const QString &container, const QStringList &codecs)
{
    // Copied under the lock, so the registry work below runs without holding it.
    std::optional<QStringList> names;
    {
        std::lock_guard guard(g_lock);
        names = g_override;
    }
    QList<MissingPart> missing;
    // An empty optional does not compare equal to false, so unknown adds nothing to the list.
    if (const Part *part = find(kContainers, container); part && installed(*part, names) == false)
        missing << MissingPart { container, QString(), QString::fromLatin1(part->package) };
    for (const QString &codec : codecs)
        if (const Part *part = find(kCodecs, codec); part && installed(*part, names) == false)
            missing << MissingPart { QString(), codec, QString::fromLatin1(part->package) };
    return missing;
}

void setInstalledOverride(const std::optional<QStringList> &elements)
{
    std::lock_guard guard(g_lock);
    g_override = elements;
}

} // namespace MediaSupport
