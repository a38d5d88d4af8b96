// Devices and remote places: mounting a volume or an address, unmounting and ejecting, and what
// the window does when a volume goes away under it.
#include "tarnwick/MainWindow.h"

#include "core/index/IndexRebuildThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/NameDisplay.h"
#include "core/system/PostedCall.h"
#include "core/system/RemotePlaces.h"
#include "core/system/UserPrompts.h"
#include "core/system/VolumeMonitor.h"
#include "core/system/Workers.h"
#include "tarnwick/PreviewWindow.h"
#include "widgets/CategoryButtons.h"
#include "widgets/PanelButtons.h"
#include "widgets/PathBar.h"
#include "widgets/TShellListView.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace {

// Compares paths as plain text. The slash added to the folder keeps a neighbour out: for
// "/media/usb", the path "/media/usb/a" matches but "/media/usb2" does not. The folder itself
// counts as a match too.
bool isAtOrBelow(const QString &path, const QString &folder)
{
    // A volume without a mount point has an empty folder; it must match nothing, or tabs with no
    // link to it would be moved.
    if (folder.isEmpty())
        return false;
    // The root already ends in a slash: the general rule below would look for "//" and miss
    // "/home".
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Takes the first name that is not empty: label, address, mount point, device. A volume with
// neither label nor address that is mounted at "/media/usb" is called "/media/usb"; unmounted, it
// goes by its device.
QString shownName(const Volume &v)
{
    if (!v.label.isEmpty())
        return v.label;
    if (!v.address.isEmpty())
        return v.address;
    return v.mountPoint.isEmpty() ? v.device : v.mountPoint;
}

} // namespace

void MainWindow::setUpDevices()
{
    m_driveMenu = new QMenu(this);
    m_driveMenu->setObjectName(QStringLiteral("DriveMenu"));
    connect(m_driveButtons, &CategoryButtons::buttonMenuRequested, this, &MainWindow::showDriveMenu);
    connect(m_volumeMonitor, &VolumeMonitor::volumeRemoved, this, &MainWindow::leaveRemovedVolume);
    connect(m_list, &TShellListView::mountRequested, this, &MainWindow::mountTarget);
    // The list hands over a name only; it is looked up when the verb arrives, so the verb works on
    // the volume's state at that moment and not on the one the list was drawn with.
    connect(m_list, &TShellListView::deviceVerbRequested, this,
        [this](const QString &verb, const QString &volume) { runDeviceVerb(verb, volumeNamed(volume)); });
    // The computer and network folders list the volumes: a change shows there at once.
    connect(m_volumeMonitor, &VolumeMonitor::volumesChanged, this, [this] {
        const QString root = m_list->Root();
        if (root.compare(ClassIds::Computer, Qt::CaseInsensitive) == 0
            || root.compare(ClassIds::Network, Qt::CaseInsensitive) == 0)
            m_list->Reload();
    });
    // The network folder lists what GIO's network folder holds, read when it is shown.
    connect(m_list, &TShellListView::Onpathchange, this, [this] {
        // readNetworkFolder reloads the list when the entries changed. Without the isReloading
        // test, such a reload could start the next read and the two would keep feeding each other.
        if (m_list->Root().compare(ClassIds::Network, Qt::CaseInsensitive) == 0 && !m_list->isReloading())
            readNetworkFolder();
    });
}

// Turns the text the list uses for a volume back into a Volume. "volume:" and a key stand for one
// that is not mounted; other text is taken as the mount point of a mounted one.
Volume MainWindow::volumeNamed(const QString &name) const
{
    const bool byKey = name.startsWith(QLatin1String("volume:"));
    // Skips the seven characters of "volume:". For a mount point the result has no meaning and is
    // not used.
    const QString key = name.mid(7);
    // The mounted state must fit the kind of name as well, so a key does not find a volume that
    // has been mounted since the name was made.
    for (const Volume &v : m_volumeMonitor->volumes())
        if (byKey ? (!v.mounted && v.key == key) : (v.mounted && v.mountPoint == name))
            return v;
    // With no match, the caller still gets a volume that carries the name and the state the name
    // implies, while its other fields keep their defaults. Callers get no separate sign that the
    // lookup failed.
    Volume none;
    none.mounted = !byKey;
    none.mountPoint = byKey ? QString() : name;
    none.key = byKey ? key : QString();
    return none;
}

void MainWindow::showDriveMenu(int index, const QPoint &globalPos)
{
    // The index comes from a button and is used as a position in m_driveVolumes, so it is checked
    // against the present size before use.
    if (index < 0 || index >= int(m_driveVolumes.size()))
        return;
    // A copy, which each action copies again: popup returns at once, and m_driveVolumes may have
    // changed by the time an entry is chosen.
    const Volume volume = m_driveVolumes[size_t(index)];
    // The one menu is refilled on each request. Clearing deletes the old actions, and their
    // connections to earlier volumes go with them.
    m_driveMenu->clear();
    auto add = [this, volume](const char *name, const QString &text, const QString &verb) {
        QAction *action = m_driveMenu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, volume, verb] { runDeviceVerb(verb, volume); });
    };
    add("DriveOpen", QStringLiteral("打开"), QStringLiteral("open"));
    m_driveMenu->addSeparator();
    if (!volume.mounted)
        add("DriveMount", QStringLiteral("挂载"), QStringLiteral("mount"));
    if (volume.mounted && volume.canUnmount)
        add("DriveUnmount", QStringLiteral("卸载"), QStringLiteral("unmount"));
    // Ejecting does not depend on the volume being mounted. Both captions run the same verb; only
    // the wording follows whether the volume is removable.
    if (volume.canEject)
        add("DriveEject", volume.removable ? QStringLiteral("弹出") : QStringLiteral("安全移除"),
            QStringLiteral("eject"));
    m_driveMenu->popup(globalPos);
}

// Entry point for the drive menu and the list. Opening and mounting share a branch, since opening
// an unmounted volume has to mount it first. Unmounting and ejecting share the other:
// releaseVolume frees the volume, the monitor acts, and report closes the operation. An unknown
// verb does nothing.
void MainWindow::runDeviceVerb(const QString &verb, const Volume &volume)
{
    if (verb == QLatin1String("open") || verb == QLatin1String("mount")) {
        if (!volume.mounted) {
            mountAndShow(volume);
            return;
        }
        QString error;
        if (!navigate(volume.mountPoint, &error))
            UserPrompts::instance().askLater(
                error, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, this);
    } else if (verb == QLatin1String("unmount") || verb == QLatin1String("eject")) {
        const bool eject = verb == QLatin1String("eject");
        const QPointer<MainWindow> form(this);
        auto report = [form, volume, eject](const VolumeMonitor::Result &result) {
            if (!form)
                return;
            // Undoes the two marks set by releaseVolume, before the status is looked at: after a
            // failure or a cancel the volume is still there and must be open to indexing again.
            IndexRebuildThread::releaseVolume(volume.mountPoint);
            form->m_releasing.remove(volume.mountPoint);
            // A cancelled operation matches none of these branches and so ends without a message.
            // A forced one is kept apart from plain success, because a program may still be using
            // the device.
            if (result.status == VolumeMonitor::Result::Status::Failed)
                UserPrompts::instance().askLater(
                    result.message, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, form);
            else if (result.status == VolumeMonitor::Result::Status::Done && !result.forced)
                form->m_list->showNotice(eject ? QStringLiteral("“%1”已弹出，现在可以拔下它。").arg(shownName(volume))
                                               : QStringLiteral("“%1”已卸载。").arg(shownName(volume)));
            else if (result.status == VolumeMonitor::Result::Status::Done)
                form->reportForcedRelease(volume, eject);
        };
        // An unmounted volume has no folder that a tab, the preview or the index walk could be in,
        // so there is nothing to release first.
        if (!volume.mounted) {
            m_volumeMonitor->eject(volume, report);
            return;
        }
        // The monitor is called from the continuation, not right here, because the index walk may
        // need time to let go.
        releaseVolume(volume.mountPoint, [form, volume, eject, report] {
            if (!form)
                return;
            if (eject)
                form->m_volumeMonitor->eject(volume, report);
            else
                form->m_volumeMonitor->unmount(volume.mountPoint, report);
        });
    }
}

// Forced off a program that uses it, a volume is only detached from its folder: the program
// goes on writing to the device until it ends, so it may not be pulled out before then.
void MainWindow::reportForcedRelease(const Volume &volume, bool eject)
{
    const QPointer<MainWindow> form(this);
    // The check runs on a worker so that the window does not wait for it. The lambdas copy what
    // they need, and the window is touched only inside the call posted to qApp, after the pointer
    // has been tested.
    QThread *worker = QThread::create([form, volume, eject] {
        const bool held = VolumeMonitor::deviceHeld(volume.device);
        postCall(qApp, [form, volume, eject, held] {
            if (!form)
                return;
            // Nothing uses the device any more, so the notice is the same as after an unforced
            // release.
            if (!held)
                form->m_list->showNotice(eject ? QStringLiteral("“%1”已弹出，现在可以拔下它。").arg(shownName(volume))
                                               : QStringLiteral("“%1”已卸载。").arg(shownName(volume)));
            else
                form->m_list->showNotice(
                    QStringLiteral("“%1”已强行%2，但还有程序在使用它。请先关闭那个程序：在它结束之前不要拔下设备，"
                                   "否则它写的数据会丢失。")
                        .arg(shownName(volume), eject ? QStringLiteral("弹出") : QStringLiteral("卸载")));
        });
    });
    worker->setObjectName(QStringLiteral("DeviceHoldCheck"));
    // Connected before the start, so that even a very short run cannot finish unnoticed and leave
    // the thread object behind.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

// Takes either a "volume:" name or a remote address; the prefix alone decides which way it goes.
void MainWindow::mountTarget(const QString &target)
{
    if (target.startsWith(QLatin1String("volume:"))) {
        mountAndShow(volumeNamed(target));
        return;
    }
    // The message decides, not the flag: a cancelled mount gives false with an empty text, and the
    // user needs no error for that.
    openRemoteAddress(target, [](bool, const QString &message) {
        if (!message.isEmpty())
            UserPrompts::instance().askLater(
                message, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {});
    });
}

void MainWindow::mountAndShow(const Volume &volume)
{
    const QPointer<MainWindow> form(this);
    m_list->showNotice(QStringLiteral("正在挂载“%1”…").arg(shownName(volume)));
    m_volumeMonitor->mount(volume.key, [form](const VolumeMonitor::Result &result) {
        if (!form)
            return;
        // Takes the progress text away before the outcome is handled, so that a cancelled mount,
        // which has no branch below, does not leave it standing.
        form->m_list->showNotice(QString());
        if (result.status == VolumeMonitor::Result::Status::Done) {
            QString error;
            if (!form->navigate(result.mountPoint, &error))
                UserPrompts::instance().askLater(
                    error, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, form);
        } else if (result.status == VolumeMonitor::Result::Status::Failed) {
            UserPrompts::instance().askLater(
                result.message, QString(), UserPrompts::Buttons::Ok, UserPrompts::Icon::Error, {}, form);
        }
    });
}

// Reports through done: true with an empty text once the folder is shown, false with a reason on
// failure, false with an empty text on cancel. For an address that already has a folder, done runs
// before this method returns; otherwise it runs later, and not at all if the window is gone by
// then.
void MainWindow::openRemoteAddress(const QString &address, std::function<void(bool, const QString &)> done)
{
    // An address that is already mounted has a local folder and is shown directly, without a
    // second mount.
    const QString folder = RemotePlaces::folderOf(address, RemotePlaces::places());
    if (!folder.isEmpty()) {
        QString error;
        const bool shown = navigate(folder, &error);
        done(shown, shown ? QString() : error);
        return;
    }
    const QPointer<MainWindow> form(this);
    m_volumeMonitor->mountRemote(address, [form, address, done](const VolumeMonitor::Result &result) {
        if (!form)
            return;
        switch (result.status) {
        case VolumeMonitor::Result::Status::Done: {
            QString error;
            const bool shown = form->navigate(result.mountPoint, &error);
            done(shown, shown ? QString() : error);
            break;
        }
        case VolumeMonitor::Result::Status::Failed:
            done(false, result.message);
            break;
        case VolumeMonitor::Result::Status::Cancelled:
            done(false, QString());
            break;
        }
    });
}

void MainWindow::releaseVolume(const QString &mountPoint, std::function<void()> then)
{
    // What the window holds open on the volume goes first, or the system finds it busy: the tabs
    // that show it move to the computer folder, the preview lets go of its file, the index walk on
    // it stops and waits until it is let go.
    m_releasing.insert(mountPoint);
    // Set before the wait below, which lasts until the walk has left the volume; report lifts it
    // again.
    IndexRebuildThread::holdVolume(mountPoint);
    if (m_preview && m_preview->isVisible() && isAtOrBelow(m_list->Root(), mountPoint))
        closePreview();
    const int shownTab = currentTab();
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        // The shown tab is left out because the navigate call below moves it together with the
        // list. The other tabs exist only as history, so a new entry and caption are enough.
        if (t == shownTab || !isAtOrBelow(m_history.current(t), mountPoint))
            continue;
        m_history.record(t, ClassIds::Computer);
        setTabCaption(t, ClassIds::Computer, true);
    }
    if (isAtOrBelow(m_list->Root(), mountPoint)) {
        QString error;
        navigate(ClassIds::Computer, &error);
    }
    auto *wait = new QTimer(this);
    wait->setInterval(20);
    // The end time is fixed here, and the copy in the lambda keeps it. At one check every 20 ms
    // the wait lasts about 250 checks at most; after that the continuation runs even if the walk
    // goes on, and the unmount itself shows whether the volume is busy.
    const QDeadlineTimer deadline(5000);
    connect(wait, &QTimer::timeout, this, [wait, mountPoint, deadline, then = std::move(then)] {
        if (IndexRebuildThread::isWalking(mountPoint) && !deadline.hasExpired())
            return;
        // Stopped before the continuation, which must run once only, even if it lets events
        // through. The timer holds the running lambda, so it is deleted later and not here.
        wait->stop();
        wait->deleteLater();
        then();
    });
    wait->start();
}

void MainWindow::leaveRemovedVolume(const QString &mountPoint)
{
    // Released by an unmount of ours: the tabs have moved away already.
    if (m_releasing.contains(mountPoint))
        return;
    // Pulled out, or unmounted by another program: the tabs on it have nothing left to show.
    const int shownTab = currentTab();
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        if (t == shownTab || !isAtOrBelow(m_history.current(t), mountPoint))
            continue;
        m_history.record(t, ClassIds::Computer);
        setTabCaption(t, ClassIds::Computer, true);
    }
    if (!isAtOrBelow(m_list->Root(), mountPoint))
        return;
    // Read before leaving: after navigate, the root is the computer folder and the lost path could
    // no longer be named.
    const QString gone = displayPath(m_list->Root());
    QString error;
    if (navigate(ClassIds::Computer, &error))
        m_list->showNotice(QStringLiteral("“%1”所在的卷已被移除（拔出或由其他程序卸载），已转到“计算机”。")
                               .arg(NameDisplay::shown(gone)));
}

// Fetches the network entries without blocking; the folder shows the stored ones until the answer
// arrives.
void MainWindow::readNetworkFolder()
{
    const QPointer<MainWindow> form(this);
    m_volumeMonitor->listNetwork([form](std::vector<RemotePlaces::NetworkEntry> entries) {
        if (!form)
            return;
        const std::vector<RemotePlaces::NetworkEntry> before = RemotePlaces::networkEntries();
        // Sizes are compared first because std::equal is given no end for the second range. Order
        // counts: the same entries in another order are treated as a change.
        const bool same = before.size() == entries.size()
            && std::equal(before.begin(), before.end(), entries.begin(),
                [](const auto &a, const auto &b) { return a.address == b.address && a.name == b.name; });
        RemotePlaces::setNetworkEntries(std::move(entries));
        // The user may have gone elsewhere during the read. The entries are stored all the same,
        // but the list is reloaded only if it still shows the network folder and something
        // differs.
        if (!same && form->m_list->Root().compare(ClassIds::Network, Qt::CaseInsensitive) == 0)
            form->m_list->Reload();
    });
}
