#include "core/system/DeviceKey.h"

#include "ScratchVolume.h"

#include <QDir>
#include <gtest/gtest.h>

// Which device holds a path decides which operations take turns: the same key for everything on
// one volume (also for a path still to be made there), another for every other volume.
TEST(DeviceKey, OneKeyPerVolumeAndAPathStillToBeMadeIsOnItsParents)
{
    ScratchVolume first(ScratchVolume::Kind::Ext4Image, 8);
    ScratchVolume second(ScratchVolume::Kind::Ext4Image, 8);
    ScratchVolume memory(ScratchVolume::Kind::Tmpfs, 8);
    if (!first.mounted() || !second.mounted() || !memory.mounted())
        GTEST_SKIP() << "needs root to mount volumes";
    QDir().mkpath(first.root() + "/a/b");
    const QString key = DeviceKey::of(first.root());
    EXPECT_TRUE(key.startsWith("block:loop")) << key.toStdString();
    EXPECT_EQ(DeviceKey::of(first.root() + "/a/b"), key);
    EXPECT_EQ(DeviceKey::of(first.root() + "/a/not yet/made.txt"), key);
    EXPECT_NE(DeviceKey::of(second.root()), key);
    EXPECT_NE(DeviceKey::of(memory.root()), key);
    EXPECT_NE(DeviceKey::of(memory.root()), DeviceKey::of(second.root()));
    EXPECT_EQ(DeviceKey::of("relative/path"), "") << "nothing on the way exists";
}
