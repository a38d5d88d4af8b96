// /proc/self/mountinfo lines: every entry parsed names an absolute mount point,
// and the volume list made of them is ordered, holds "/" first and each mount
// point once, and finds every volume as its own root.
#include "FuzzSupport.h"
#include "core/system/VolumeList.h"

#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::vector<MountEntry> mounts = VolumeList::parseMountInfo(text);
    for (const MountEntry &m : mounts)
        FUZZ_CHECK(m.mountPoint.startsWith(QLatin1Char('/')), "mount point %s", qPrintable(m.mountPoint));

    VolumeList::Probe probe;
    probe.label = [](const MountEntry &m) { return m.source; };
    probe.removable = [](const MountEntry &m) { return m.mountPoint.startsWith(QLatin1String("/media/")); };
    const std::vector<Volume> volumes = VolumeList::volumesFromMounts(mounts, probe);
    FUZZ_CHECK(!volumes.empty() && volumes.front().mountPoint == QLatin1String("/"), "no \"/\" first");
    std::set<QString> seen;
    for (size_t i = 0; i < volumes.size(); ++i) {
        const QString &point = volumes[i].mountPoint;
        FUZZ_CHECK(seen.insert(point).second, "%s twice", qPrintable(point));
        FUZZ_CHECK(i == 0 || volumes[i - 1].mountPoint < point, "out of order at %s", qPrintable(point));
        FUZZ_CHECK(VolumeList::volumeRootOf(point, volumes) == point, "%s is not its own root", qPrintable(point));
        FUZZ_CHECK(VolumeList::volumeRootOf(point + QStringLiteral("/x"), volumes).size() >= point.size(),
            "a path below %s has a shorter root", qPrintable(point));
    }
    return 0;
}
