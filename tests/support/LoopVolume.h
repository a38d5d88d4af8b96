#pragma once

#include "RerunTest.h"

#include <QTest>

#include "TempTree.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <unistd.h>

// A small labelled ext4 image inside a temporary tree, mounted through a loop
// device. Needs root, mkfs.ext4 and loop devices; usable() says whether they are there.
class LoopVolume
{
public:
    // The mount point is a folder of that name in the tree.
    LoopVolume(TempTree &tree, const QString &label, const QString &folderName = QString::fromUtf8("挂载点"));
    ~LoopVolume(); // unmounts if still mounted

    bool usable() const { return m_whyNot.isEmpty(); }
    QString whyNot() const { return m_whyNot; }
    QString mountPoint() const { return m_mountPoint; }

    bool mount();
    bool unmount();

private:
    QString m_image;
    QString m_mountPoint;
    QString m_whyNot;
    bool m_mounted = false;
};

namespace LoopVolumeDetail {
// Through posix_spawn, not QProcess: QProcess's child runs Qt's code in the test's memory until
// exec, which leaves the thread sanitizer blind to the test thread's later locks.
inline bool runTool(const QString &program, const QStringList &arguments)
{
    return RerunTest::spawn(QStringList { program } + arguments, {}, 30000).status == 0;
}
} // namespace LoopVolumeDetail

inline LoopVolume::LoopVolume(TempTree &tree, const QString &label, const QString &folderName)
    : m_image(tree.path("volume.img"))
    , m_mountPoint(tree.folder(folderName))
{
    if (::geteuid() != 0) {
        m_whyNot = "needs root to mount";
        return;
    }
    if (!QFile::exists("/dev/loop-control") && !QFile::exists("/dev/loop0")) {
        m_whyNot = "no loop devices";
        return;
    }
    QString mkfs = QStandardPaths::findExecutable("mkfs.ext4", { "/sbin", "/usr/sbin" });
    if (mkfs.isEmpty())
        mkfs = QStandardPaths::findExecutable("mkfs.ext4");
    QFile image(m_image);
    if (mkfs.isEmpty() || !image.open(QIODevice::WriteOnly) || !image.resize(8 * 1024 * 1024)) {
        m_whyNot = "cannot make an ext4 image";
        return;
    }
    image.close();
    if (!LoopVolumeDetail::runTool(mkfs, { "-q", "-F", "-L", label, m_image }))
        m_whyNot = "mkfs.ext4 failed";
    // A trial mount tells whether loop mounting works here (some containers forbid it).
    else if (!mount() || !unmount())
        m_whyNot = "loop mounting is not allowed here";
}

inline LoopVolume::~LoopVolume()
{
    // Never leave a mount behind for the tests that come after: detach it lazily if it is still busy.
    if (m_mounted && !unmount())
        LoopVolumeDetail::runTool("umount", { "-l", m_mountPoint });
}

inline bool LoopVolume::mount()
{
    m_mounted = LoopVolumeDetail::runTool("mount", { "-o", "loop", m_image, m_mountPoint });
    return m_mounted;
}

inline bool LoopVolume::unmount()
{
    // A walker of the program under test may still hold the volume for a moment.
    if (m_mounted && QTest::qWaitFor([&] { return LoopVolumeDetail::runTool("umount", { m_mountPoint }); }, 4000))
        m_mounted = false;
    return !m_mounted;
}
