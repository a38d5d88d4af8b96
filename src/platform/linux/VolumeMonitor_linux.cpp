// GIO's headers use "signals" as an identifier, which Qt defines as a macro.
#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include "core/system/VolumeMonitor.h"

#include "core/namespace/FileName.h"
#include "core/system/RemotePlaces.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "platform/linux/MountQuestions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

template <typename T> struct Unref
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, Unref<T>>;

QString takeString(char *text)
{
    QString s = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return s;
}

QString takePath(char *path)
{
    QString s = path ? FileName::decode(QByteArray(path)) : QString();
    g_free(path);
    return s;
}

QString rootPathOf(GMount *mount)
{
    GPtr<GFile> root(g_mount_get_root(mount));
    return root ? takePath(g_file_get_path(root.get())) : QString();
}

QString rootUriOf(GMount *mount)
{
    GPtr<GFile> root(g_mount_get_root(mount));
    return root ? takeString(g_file_get_uri(root.get())) : QString();
}

bool isLoopDevice(const QString &device)
{
    static const QRegularExpression loop(QStringLiteral("^/dev/loop[0-9]+$"));
    return loop.match(device).hasMatch();
}

// The size of a block device from sysfs, without opening it.
qint64 blockDeviceSize(const QString &device)
{
    struct stat st;
    if (device.isEmpty() || ::stat(FileName::encode(device).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return -1;
    QFile f(QStringLiteral("/sys/dev/block/%1:%2/size").arg(::major(st.st_rdev)).arg(::minor(st.st_rdev)));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 sectors = f.readAll().trimmed().toLongLong(&ok);
    return ok ? sectors * 512 : -1;
}

bool sameVolume(const Volume &a, const Volume &b)
{
    return a.mountPoint == b.mountPoint && a.device == b.device && a.label == b.label && a.mounted == b.mounted
        && a.key == b.key && a.canUnmount == b.canUnmount && a.canEject == b.canEject && a.address == b.address;
}

VolumeMonitor::Result cancelledOr(const GError *error, const QString &what)
{
    VolumeMonitor::Result r;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_FAILED_HANDLED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        r.status = VolumeMonitor::Result::Status::Cancelled;
        return r;
    }
    r.status = VolumeMonitor::Result::Status::Failed;
    const QString reason = VolumeMonitor::reasonText(QString::fromUtf8(error ? error->message : ""));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BUSY))
        r.message = QStringLiteral("%1：设备正忙，有程序正在使用它。").arg(what);
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED) && what.contains(QLatin1String("://")))
        r.message = QStringLiteral("%1：服务器拒绝了登录（用户名或密码不对，或者不允许这个用户登录）。").arg(what);
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
        r.message = QStringLiteral("%1：没有权限。\n%2").arg(what, reason);
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))
        r.message = QStringLiteral("%1：找不到这台主机。").arg(what);
    else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED))
        r.message = QStringLiteral("%1：系统不支持这种操作或地址。\n%2").arg(what, reason);
    else
        r.message = QStringLiteral("%1：%2").arg(what, reason);
    return r;
}

} // namespace

bool VolumeMonitor::deviceHeld(const QString &device)
{
    if (device.isEmpty())
        return true;
    // A block device that a file system still uses cannot be opened exclusively.
    const int fd = ::open(FileName::encode(device).constData(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno != ENOENT && errno != ENXIO && errno != ENODEV;
}

QString VolumeMonitor::reasonText(const QString &systemReason)
{
    QString reason = systemReason.trimmed();
    // udisks says which device and where before its reason: the message has named them already.
    static const QRegularExpression where(QStringLiteral("^Error (?:mounting|unmounting|locking|unlocking) [^:]*: "));
    reason.remove(where);
    static const struct
    {
        const char *pattern;
        const char *chinese;
    } known[] = {
        { "^Filesystem type (\\S+) not configured in kernel\\.?$", "系统内核不支持这个卷的文件系统（%1）。" },
        { "^unknown filesystem type '([^']+)'\\.?$", "系统不认识这个卷的文件系统（%1）。" },
        { "wrong fs type, bad option, bad superblock", "卷上的文件系统无法识别或已损坏。" },
        { "^Not authorized", "系统不允许本程序这样做（没有授权）。" },
        { "target is busy|One or more programs are preventing", "设备正忙，有程序正在使用它。" },
        { "^No such file or directory$", "找不到该文件或文件夹。" },
        { "^Permission denied$", "没有权限。" },
        { "^Connection refused$", "服务器拒绝了连接。" },
        { "(?:timed out|Timeout was reached)", "连接超时，服务器没有回答。" },
        { "^Host key verification failed", "服务器的密钥与记下的不同，已拒绝连接。" },
    };
    for (const auto &k : known) {
        const QRegularExpression re(QString::fromUtf8(k.pattern), QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(reason);
        if (m.hasMatch())
            return m.lastCapturedIndex() >= 1 ? QString::fromUtf8(k.chinese).arg(m.captured(1))
                                              : QString::fromUtf8(k.chinese);
    }
    if (reason.isEmpty())
        return QStringLiteral("系统没有说明原因。");
    return QStringLiteral("系统的说明：%1").arg(reason);
}

namespace {

VolumeMonitor::Result done(const QString &mountPoint = QString())
{
    VolumeMonitor::Result r;
    r.status = VolumeMonitor::Result::Status::Done;
    r.mountPoint = mountPoint;
    return r;
}

VolumeMonitor::Result failed(const QString &message)
{
    VolumeMonitor::Result r;
    r.status = VolumeMonitor::Result::Status::Failed;
    r.message = message;
    return r;
}

// What an asynchronous GIO call needs when it returns: the answer goes to the user-interface thread
// through done, which is dropped when the monitor went away.
struct Call
{
    QPointer<VolumeMonitor> monitor;
    VolumeMonitor::Done done;
    QString name; // of the volume or address, for the messages
    GPtr<GMountOperation> operation;
    GPtr<GObject> keep; // the object the call was made on
    QString device; // a loop device to detach after the unmount
    void finish(VolumeMonitor::Result result)
    {
        result.forced = result.status == VolumeMonitor::Result::Status::Done && operation
            && g_object_get_data(G_OBJECT(operation.get()), "tarnwick-forced");
        if (monitor && done)
            done(result);
        delete this;
    }
};

QString volumeName(const Volume &v)
{
    if (!v.label.isEmpty())
        return v.label;
    if (!v.mountPoint.isEmpty())
        return v.mountPoint;
    return v.device;
}

} // namespace

struct VolumeMonitor::Gio
{
    GUnixMountMonitor *mountMonitor = nullptr;
    GVolumeMonitor *volumeMonitor = nullptr;
    std::vector<gulong> mountHandlers;
    std::vector<gulong> volumeHandlers;
    ~Gio()
    {
        for (gulong h : mountHandlers)
            g_signal_handler_disconnect(mountMonitor, h);
        for (gulong h : volumeHandlers)
            g_signal_handler_disconnect(volumeMonitor, h);
        if (mountMonitor)
            g_object_unref(mountMonitor);
        if (volumeMonitor)
            g_object_unref(volumeMonitor);
    }

    GVolume *volumeByKey(const QString &key) const
    {
        if (!volumeMonitor || key.isEmpty())
            return nullptr;
        GVolume *found = nullptr;
        GList *volumes = g_volume_monitor_get_volumes(volumeMonitor);
        for (GList *i = volumes; i && !found; i = i->next) {
            auto *v = G_VOLUME(i->data);
            for (const char *kind : { G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE, G_VOLUME_IDENTIFIER_KIND_UUID }) {
                if (takeString(g_volume_get_identifier(v, kind)) == key) {
                    found = G_VOLUME(g_object_ref(v));
                    break;
                }
            }
        }
        g_list_free_full(volumes, g_object_unref);
        return found;
    }

    GMount *mountAt(const QString &mountPoint) const
    {
        if (!volumeMonitor)
            return nullptr;
        GMount *found = nullptr;
        GList *mounts = g_volume_monitor_get_mounts(volumeMonitor);
        for (GList *i = mounts; i && !found; i = i->next)
            if (rootPathOf(G_MOUNT(i->data)) == mountPoint)
                found = G_MOUNT(g_object_ref(i->data));
        g_list_free_full(mounts, g_object_unref);
        return found;
    }

    // Every volume and mount the volume monitor shows, and the remote places among them.
    std::vector<Volume> volumes(std::vector<RemotePlaces::Place> *places) const
    {
        std::vector<Volume> result;
        if (!volumeMonitor)
            return result;
        GList *volumes = g_volume_monitor_get_volumes(volumeMonitor);
        for (GList *i = volumes; i; i = i->next) {
            auto *gv = G_VOLUME(i->data);
            Volume v;
            v.device = takeString(g_volume_get_identifier(gv, G_VOLUME_IDENTIFIER_KIND_UNIX_DEVICE));
            v.key = v.device.isEmpty() ? takeString(g_volume_get_identifier(gv, G_VOLUME_IDENTIFIER_KIND_UUID))
                                       : v.device;
            if (v.key.isEmpty())
                continue;
            v.label = takeString(g_volume_get_identifier(gv, G_VOLUME_IDENTIFIER_KIND_LABEL));
            GPtr<GMount> mount(g_volume_get_mount(gv));
            if (mount) {
                v.mountPoint = rootPathOf(mount.get());
                v.mounted = !v.mountPoint.isEmpty();
                v.canUnmount = g_mount_can_unmount(mount.get());
            } else {
                if (!g_volume_can_mount(gv))
                    continue;
                v.mounted = false;
                v.size = blockDeviceSize(v.device);
            }
            GPtr<GDrive> drive(g_volume_get_drive(gv));
            const bool loop
                = takeString(g_volume_get_identifier(gv, G_VOLUME_IDENTIFIER_KIND_CLASS)) == QLatin1String("loop")
                || isLoopDevice(v.device);
            v.removable
                = loop || !drive || g_drive_is_removable(drive.get()) || g_drive_is_media_removable(drive.get());
            v.canEject = g_volume_can_eject(gv)
                || (drive && (g_drive_can_eject(drive.get()) || g_drive_can_stop(drive.get())))
                || isLoopDevice(v.device);
            result.push_back(v);
        }
        g_list_free_full(volumes, g_object_unref);

        GList *mounts = g_volume_monitor_get_mounts(volumeMonitor);
        for (GList *i = mounts; i; i = i->next) {
            auto *mount = G_MOUNT(i->data);
            GPtr<GVolume> volume(g_mount_get_volume(mount));
            if (volume || g_mount_is_shadowed(mount))
                continue;
            Volume v;
            v.mountPoint = rootPathOf(mount);
            if (v.mountPoint.isEmpty())
                continue; // a place without a local folder (no FUSE): nothing can show it
            v.canUnmount = g_mount_can_unmount(mount);
            v.canEject = g_mount_can_eject(mount);
            const QString uri = rootUriOf(mount);
            if (!uri.startsWith(QLatin1String("file:"))) {
                v.address = uri;
                while (v.address.endsWith(QLatin1Char('/')))
                    v.address.chop(1);
                v.network = true;
                // Named by its address in the program's words, whatever the locale gives GIO's name.
                v.label = RemotePlaces::nameOf(v.address);
                v.fsType = uri.section(QLatin1Char(':'), 0, 0);
                if (places)
                    places->push_back(RemotePlaces::Place { v.mountPoint, v.address });
            }
            result.push_back(v);
        }
        g_list_free_full(mounts, g_object_unref);
        return result;
    }
};

namespace {

void onGioChange(gpointer, gpointer, gpointer monitor)
{
    // GIO calls on the default main context, which is this (the user-interface) thread's.
    QMetaObject::invokeMethod(static_cast<VolumeMonitor *>(monitor), "scheduleRefresh", Qt::DirectConnection);
}

void onMountsChanged(GUnixMountMonitor *, gpointer monitor)
{
    onGioChange(nullptr, nullptr, monitor);
}

} // namespace

VolumeMonitor::VolumeMonitor(QObject *parent)
    : QObject(parent)
    , m_gio(std::make_unique<Gio>())
{
    m_gio->mountMonitor = g_unix_mount_monitor_get();
    if (m_gio->mountMonitor)
        m_gio->mountHandlers.push_back(
            g_signal_connect(m_gio->mountMonitor, "mounts-changed", G_CALLBACK(onMountsChanged), this));
    m_volumes = VolumeList::withMountable();

    // The first volume monitor starts the desktop's monitor programs and asks each what it sees,
    // waiting for every answer: made on a worker, it keeps the window answering. Made there
    // without the worker's own main context, its signals come to the default one, this thread's.
    QPointer<VolumeMonitor> self(this);
    QThread *worker = QThread::create([self] {
        GMainContext *own = g_main_context_get_thread_default();
        if (own)
            g_main_context_pop_thread_default(own);
        GVolumeMonitor *monitor = g_volume_monitor_get();
        if (own)
            g_main_context_push_thread_default(own);
        QMetaObject::invokeMethod(
            qApp ? static_cast<QObject *>(qApp) : nullptr,
            [self, monitor] {
                if (self)
                    self->takeVolumeMonitor(monitor);
                else
                    g_object_unref(monitor);
            },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("VolumeMonitorStart"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

VolumeMonitor::~VolumeMonitor() = default;

bool VolumeMonitor::isWatching() const
{
    return m_gio->mountMonitor != nullptr;
}

bool VolumeMonitor::hasVolumeMonitor() const
{
    return m_gio->volumeMonitor != nullptr;
}

void VolumeMonitor::takeVolumeMonitor(void *monitor)
{
    m_gio->volumeMonitor = static_cast<GVolumeMonitor *>(monitor);
    for (const char *signal : { "volume-added", "volume-removed", "volume-changed", "mount-added", "mount-removed",
             "mount-changed", "drive-connected", "drive-disconnected", "drive-changed" })
        m_gio->volumeHandlers.push_back(g_signal_connect(m_gio->volumeMonitor, signal, G_CALLBACK(onGioChange), this));
    refresh();
}

void VolumeMonitor::scheduleRefresh()
{
    // GIO tells of one change in several signals: the list is read once they are all in.
    if (m_refreshScheduled)
        return;
    m_refreshScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_refreshScheduled = false;
        refresh();
    });
}

void VolumeMonitor::refresh()
{
    std::vector<RemotePlaces::Place> places;
    VolumeList::setMonitorVolumes(m_gio->volumes(&places));
    RemotePlaces::setMounted(std::move(places));
    std::vector<Volume> now = VolumeList::withMountable();
    std::vector<QString> arrived, removed;
    for (const Volume &v : now)
        if (v.mounted && std::none_of(m_volumes.begin(), m_volumes.end(), [&](const Volume &o) {
                return o.mounted && o.mountPoint == v.mountPoint && o.device == v.device;
            }))
            arrived.push_back(v.mountPoint);
    for (const Volume &o : m_volumes)
        if (o.mounted && std::none_of(now.begin(), now.end(), [&](const Volume &v) {
                return v.mounted && o.mountPoint == v.mountPoint && o.device == v.device;
            }))
            removed.push_back(o.mountPoint);
    const bool changed = now.size() != m_volumes.size()
        || !std::equal(now.begin(), now.end(), m_volumes.begin(),
            [](const Volume &a, const Volume &b) { return sameVolume(a, b); });
    m_volumes = std::move(now);
    for (const QString &p : removed)
        emit volumeRemoved(p);
    for (const QString &p : arrived)
        emit volumeArrived(p);
    if (changed)
        emit volumesChanged();
    emit mountTableChanged();
}

void VolumeMonitor::mount(const QString &key, Done whenDone)
{
    auto known = std::find_if(m_volumes.begin(), m_volumes.end(), [&](const Volume &v) { return v.key == key; });
    const QString name = known != m_volumes.end() ? volumeName(*known) : key;
    GPtr<GVolume> volume(m_gio->volumeByKey(key));
    if (!volume) {
        whenDone(failed(QStringLiteral("无法挂载“%1”：找不到这个卷，它可能已被拔出。").arg(name)));
        return;
    }
    auto *call = new Call { this, std::move(whenDone), name, GPtr<GMountOperation>(MountQuestions::make(name)),
        GPtr<GObject>(G_OBJECT(g_object_ref(volume.get()))), QString() };
    g_volume_mount(
        volume.get(), G_MOUNT_MOUNT_NONE, call->operation.get(), nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            if (!g_volume_mount_finish(G_VOLUME(source), result, &error)) {
                call->finish(cancelledOr(error, QStringLiteral("无法挂载“%1”").arg(call->name)));
                g_error_free(error);
                return;
            }
            GPtr<GMount> mount(g_volume_get_mount(G_VOLUME(source)));
            const QString point = mount ? rootPathOf(mount.get()) : QString();
            if (call->monitor)
                call->monitor->refresh();
            call->finish(point.isEmpty()
                    ? failed(QStringLiteral("“%1”已挂载，但没有可以打开的文件夹。").arg(call->name))
                    : done(point));
        },
        call);
}

namespace {

// Detaches a loop device through udisks, the "eject" of a stick that is an image file.
void deleteLoop(Call *call)
{
    g_bus_get(
        G_BUS_TYPE_SYSTEM, nullptr,
        [](GObject *, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            GDBusConnection *bus = g_bus_get_finish(result, &error);
            if (!bus) {
                call->finish(cancelledOr(error, QStringLiteral("无法弹出“%1”").arg(call->name)));
                g_error_free(error);
                return;
            }
            const QString node = call->device.section(QLatin1Char('/'), -1);
            const QByteArray object = "/org/freedesktop/UDisks2/block_devices/" + node.toUtf8();
            GVariantBuilder options;
            g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
            g_dbus_connection_call(
                bus, "org.freedesktop.UDisks2", object.constData(), "org.freedesktop.UDisks2.Loop", "Delete",
                g_variant_new("(a{sv})", &options), nullptr, G_DBUS_CALL_FLAGS_NONE, 30000, nullptr,
                [](GObject *source, GAsyncResult *result, gpointer data) {
                    auto *call = static_cast<Call *>(data);
                    GError *error = nullptr;
                    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                    if (reply) {
                        g_variant_unref(reply);
                        call->finish(done());
                    } else {
                        g_dbus_error_strip_remote_error(error);
                        call->finish(cancelledOr(error, QStringLiteral("无法弹出“%1”").arg(call->name)));
                        g_error_free(error);
                    }
                },
                call);
            g_object_unref(bus);
        },
        call);
}

void unmountFinished(GObject *source, GAsyncResult *result, gpointer data);
void ejectFinished(GObject *source, GAsyncResult *result, gpointer data);
void stopFinished(GObject *source, GAsyncResult *result, gpointer data);

// A busy volume whose question is still open when the system gives up: the answer decides,
// 强行 (the first choice) as a forced try of the same, once.
bool waitForBusyAnswer(Call *call, GObject *source, const GError *error, GAsyncReadyCallback finished)
{
    if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_BUSY)
        || g_object_get_data(G_OBJECT(call->operation.get()), "tarnwick-forced"))
        return false;
    GObject *kept = G_OBJECT(g_object_ref(source));
    return MountQuestions::afterBusyAnswer(call->operation.get(), [call, kept, finished](int choice) {
        GPtr<GObject> object(kept);
        if (choice != 0) {
            call->finish(VolumeMonitor::Result { VolumeMonitor::Result::Status::Cancelled, {}, {} });
            return;
        }
        g_object_set_data(G_OBJECT(call->operation.get()), "tarnwick-forced", GINT_TO_POINTER(1));
        const auto force = G_MOUNT_UNMOUNT_FORCE;
        GMountOperation *op = call->operation.get();
        if (finished == stopFinished)
            g_drive_stop(G_DRIVE(kept), force, op, nullptr, finished, call);
        else if (G_IS_DRIVE(kept))
            g_drive_eject_with_operation(G_DRIVE(kept), force, op, nullptr, finished, call);
        else if (G_IS_VOLUME(kept))
            g_volume_eject_with_operation(G_VOLUME(kept), force, op, nullptr, finished, call);
        else if (finished == ejectFinished)
            g_mount_eject_with_operation(G_MOUNT(kept), force, op, nullptr, finished, call);
        else
            g_mount_unmount_with_operation(G_MOUNT(kept), force, op, nullptr, finished, call);
    });
}

void unmountFinished(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    GError *error = nullptr;
    if (!g_mount_unmount_with_operation_finish(G_MOUNT(source), result, &error)) {
        if (waitForBusyAnswer(call, source, error, unmountFinished)) {
            g_error_free(error);
            return;
        }
        call->finish(cancelledOr(error, QStringLiteral("无法卸载“%1”").arg(call->name)));
        g_error_free(error);
        return;
    }
    if (!call->device.isEmpty()) {
        deleteLoop(call);
        return;
    }
    call->finish(done());
}

void ejectFinished(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    GError *error = nullptr;
    gboolean ok = FALSE;
    if (G_IS_DRIVE(source))
        ok = g_drive_eject_with_operation_finish(G_DRIVE(source), result, &error);
    else if (G_IS_VOLUME(source))
        ok = g_volume_eject_with_operation_finish(G_VOLUME(source), result, &error);
    else
        ok = g_mount_eject_with_operation_finish(G_MOUNT(source), result, &error);
    if (!ok) {
        if (waitForBusyAnswer(call, source, error, ejectFinished)) {
            g_error_free(error);
            return;
        }
        call->finish(cancelledOr(error, QStringLiteral("无法弹出“%1”").arg(call->name)));
        g_error_free(error);
        return;
    }
    call->finish(done());
}

void stopFinished(GObject *source, GAsyncResult *result, gpointer data)
{
    auto *call = static_cast<Call *>(data);
    GError *error = nullptr;
    if (!g_drive_stop_finish(G_DRIVE(source), result, &error)) {
        if (waitForBusyAnswer(call, source, error, stopFinished)) {
            g_error_free(error);
            return;
        }
        call->finish(cancelledOr(error, QStringLiteral("无法安全移除“%1”").arg(call->name)));
        g_error_free(error);
        return;
    }
    call->finish(done());
}

} // namespace

void VolumeMonitor::unmount(const QString &mountPoint, Done whenDone)
{
    auto known = std::find_if(
        m_volumes.begin(), m_volumes.end(), [&](const Volume &v) { return v.mounted && v.mountPoint == mountPoint; });
    const QString name = known != m_volumes.end() ? volumeName(*known) : mountPoint;
    GPtr<GMount> mount(m_gio->mountAt(mountPoint));
    if (!mount || !g_mount_can_unmount(mount.get())) {
        whenDone(failed(QStringLiteral("无法卸载“%1”：它不是由桌面挂载的卷，系统不允许本程序卸载它。").arg(name)));
        return;
    }
    auto *call = new Call { this, std::move(whenDone), name, GPtr<GMountOperation>(MountQuestions::make(name)),
        GPtr<GObject>(G_OBJECT(g_object_ref(mount.get()))), QString() };
    g_mount_unmount_with_operation(
        mount.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, unmountFinished, call);
}

void VolumeMonitor::eject(const Volume &target, Done whenDone)
{
    const QString name = volumeName(target);
    GPtr<GVolume> volume(m_gio->volumeByKey(target.key));
    GPtr<GMount> mount(target.mounted ? m_gio->mountAt(target.mountPoint) : nullptr);
    if (!volume && mount)
        volume.reset(g_mount_get_volume(mount.get()));
    if (volume && !mount)
        mount.reset(g_volume_get_mount(volume.get()));
    GPtr<GDrive> drive(volume ? g_volume_get_drive(volume.get()) : nullptr);
    auto *call = new Call { this, std::move(whenDone), name, GPtr<GMountOperation>(MountQuestions::make(name)),
        GPtr<GObject>(), QString() };
    if (drive && g_drive_can_eject(drive.get())) {
        call->keep.reset(G_OBJECT(g_object_ref(drive.get())));
        g_drive_eject_with_operation(
            drive.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, ejectFinished, call);
    } else if (drive && g_drive_can_stop(drive.get())) {
        call->keep.reset(G_OBJECT(g_object_ref(drive.get())));
        g_drive_stop(drive.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, stopFinished, call);
    } else if (volume && g_volume_can_eject(volume.get())) {
        call->keep.reset(G_OBJECT(g_object_ref(volume.get())));
        g_volume_eject_with_operation(
            volume.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, ejectFinished, call);
    } else if (mount && g_mount_can_eject(mount.get())) {
        call->keep.reset(G_OBJECT(g_object_ref(mount.get())));
        g_mount_eject_with_operation(
            mount.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, ejectFinished, call);
    } else if (isLoopDevice(target.device)) {
        // A loop device has no drive to eject: it is unmounted, then detached from its image.
        call->device = target.device;
        if (mount) {
            call->keep.reset(G_OBJECT(g_object_ref(mount.get())));
            g_mount_unmount_with_operation(
                mount.get(), G_MOUNT_UNMOUNT_NONE, call->operation.get(), nullptr, unmountFinished, call);
        } else {
            deleteLoop(call);
        }
    } else {
        call->finish(failed(QStringLiteral("无法弹出“%1”：这个设备不能弹出。").arg(name)));
    }
}

void VolumeMonitor::mountRemote(const QString &address, Done whenDone)
{
    const QString typed = address.trimmed();
    GPtr<GFile> file(g_file_new_for_uri(typed.toUtf8().constData()));
    auto *call = new Call { this, std::move(whenDone), typed, GPtr<GMountOperation>(MountQuestions::make(typed)),
        GPtr<GObject>(G_OBJECT(g_object_ref(file.get()))), QString() };
    g_file_mount_enclosing_volume(
        file.get(), G_MOUNT_MOUNT_NONE, call->operation.get(), nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *call = static_cast<Call *>(data);
            GError *error = nullptr;
            if (!g_file_mount_enclosing_volume_finish(G_FILE(source), result, &error)
                && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ALREADY_MOUNTED)) {
                call->finish(cancelledOr(error, QStringLiteral("无法连接到“%1”").arg(call->name)));
                g_error_free(error);
                return;
            }
            if (error)
                g_error_free(error);
            // Where the place shows locally is asked of gvfs, which may answer slowly: on a worker.
            GFile *file = G_FILE(g_object_ref(source));
            QThread *worker = QThread::create([call, file] {
                const QString path = takePath(g_file_get_path(file));
                QString root, rootAddress;
                GMount *mount = g_file_find_enclosing_mount(file, nullptr, nullptr);
                if (mount) {
                    root = rootPathOf(mount);
                    rootAddress = rootUriOf(mount);
                    g_object_unref(mount);
                }
                g_object_unref(file);
                QMetaObject::invokeMethod(
                    qApp,
                    [call, path, root, rootAddress] {
                        if (path.isEmpty()) {
                            call->finish(
                                failed(QStringLiteral("已连接到“%1”，但它没有本地文件夹可以显示（需要 gvfs-fuse）。")
                                           .arg(call->name)));
                            return;
                        }
                        if (!root.isEmpty())
                            RemotePlaces::rememberTyped(RemotePlaces::placeOf(call->name, path, root, rootAddress));
                        if (call->monitor)
                            call->monitor->refresh();
                        call->finish(done(path));
                    },
                    Qt::QueuedConnection);
            });
            worker->setObjectName(QStringLiteral("RemotePlaceLookup"));
            QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
            Workers::track(worker, {});
            worker->start();
        },
        call);
}

void VolumeMonitor::listNetwork(std::function<void(std::vector<NetworkEntry>)> whenDone)
{
    struct Listing
    {
        QPointer<VolumeMonitor> monitor;
        std::function<void(std::vector<NetworkEntry>)> done;
        GPtr<GFile> folder;
        std::vector<NetworkEntry> entries;
        void finish()
        {
            if (monitor && done)
                done(std::move(entries));
            delete this;
        }
    };
    auto *listing = new Listing { this, std::move(whenDone), GPtr<GFile>(g_file_new_for_uri("network:///")), {} };
    g_file_enumerate_children_async(
        listing->folder.get(),
        G_FILE_ATTRIBUTE_STANDARD_NAME "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME
                                       "," G_FILE_ATTRIBUTE_STANDARD_TARGET_URI "," G_FILE_ATTRIBUTE_STANDARD_ICON,
        G_FILE_QUERY_INFO_NONE, G_PRIORITY_DEFAULT, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            auto *listing = static_cast<Listing *>(data);
            GFileEnumerator *children = g_file_enumerate_children_finish(G_FILE(source), result, nullptr);
            if (!children) {
                listing->finish();
                return;
            }
            g_file_enumerator_next_files_async(
                children, 200, G_PRIORITY_DEFAULT, nullptr,
                [](GObject *source, GAsyncResult *result, gpointer data) {
                    auto *listing = static_cast<Listing *>(data);
                    GList *infos = g_file_enumerator_next_files_finish(G_FILE_ENUMERATOR(source), result, nullptr);
                    for (GList *i = infos; i; i = i->next) {
                        auto *info = G_FILE_INFO(i->data);
                        NetworkEntry e;
                        e.name = QString::fromUtf8(g_file_info_get_display_name(info));
                        // gvfs names its Windows share browser in the locale's language.
                        if (e.name == QLatin1String("Windows Network"))
                            e.name = QStringLiteral("Windows 网络");
                        const char *target
                            = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
                        e.address = QString::fromUtf8(target ? target : "");
                        GIcon *icon = g_file_info_get_icon(info);
                        if (icon && G_IS_THEMED_ICON(icon)) {
                            const gchar *const *names = g_themed_icon_get_names(G_THEMED_ICON(icon));
                            if (names && names[0])
                                e.icon = QString::fromUtf8(names[0]);
                        }
                        if (!e.address.isEmpty())
                            listing->entries.push_back(e);
                    }
                    g_list_free_full(infos, g_object_unref);
                    g_file_enumerator_close_async(
                        G_FILE_ENUMERATOR(source), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
                    g_object_unref(source);
                    listing->finish();
                },
                listing);
        },
        listing);
}
