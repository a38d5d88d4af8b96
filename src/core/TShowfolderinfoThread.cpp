/*
 * Works out two panel texts for a folder on a low-priority thread: panel 1 gets the volume's name
 * and space, panel 2 the added-up size of the folder. start() numbers each run from the shared
 * s_latest, and the run sends that number along with its texts. A newer start() or abandonAll()
 * raises s_latest, which makes the texts of older runs be dropped on arrival and also ends their
 * folder walk. The thread object deletes itself once finished.
 */
#include "core/TShowfolderinfoThread.h"

#include "core/ClassIds.h"
#include "core/StatusTexts.h"
#include "core/UiLocale.h"
#include "core/VolumeList.h"

#include <QFile>
#include <QSet>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::atomic<quint64> TShowfolderinfoThread::s_latest{0};

namespace {

// Kept as encoded bytes, so folderSize() can look up the paths it builds from raw directory names.
// When the list can't be read the set is empty, and only the device number still marks a mounted
// folder.
QSet<QByteArray> mountPoints()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    QSet<QByteArray> points;
    if (!f.open(QIODevice::ReadOnly))
        return points;
    for (const MountEntry &m : VolumeList::parseMountInfo(f.readAll()))
        points.insert(QFile::encodeName(m.mountPoint));
    return points;
}

// run() compares the result with a volume root, so "/home//" has to become "/home"; the size test
// keeps "/" itself from becoming empty.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

TShowfolderinfoThread::TShowfolderinfoThread(const QString &path, quint64 generation)
    : m_path(path)
    , m_generation(generation)
{
}

TShowfolderinfoThread *TShowfolderinfoThread::start(const QString &path, QObject *context, ApplyText applyText)
{
    auto *run = new TShowfolderinfoThread(path, ++s_latest);
    connect(run, &TShowfolderinfoThread::panelText, context,
            [applyText = std::move(applyText)](quint64 generation, int panel, const QString &text) {
                // Checked where the text is applied: a newer run may have started since it was posted.
                if (generation == s_latest.load())
                    applyText(panel, text);
            });
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    // Qualified because the static start() of this class hides the one of QThread.
    run->QThread::start(QThread::LowPriority);
    return run;
}

// Takes a number that no run owns, so no run is current any more.
void TShowfolderinfoThread::abandonAll()
{
    ++s_latest;
}

// Polled between directories during the walk. A slightly late answer only costs some more listing,
// since start() checks the number again before a text is applied.
bool TShowfolderinfoThread::isCurrent() const
{
    return m_generation == s_latest.load(std::memory_order_relaxed);
}

void TShowfolderinfoThread::run()
{
    const QString path = withoutTrailingSlash(m_path);
    // Virtual folders and names that are no file-system path have no volume and nothing to add up.
    const bool fileSystemPath = path.startsWith(QLatin1Char('/')) && !ClassIds::isVirtual(path);
    bool volumeRoot = false;
    if (fileSystemPath) {
        const std::vector<Volume> volumes = VolumeList::current();
        const QString root = VolumeList::volumeRootOf(path, volumes);
        QString label;
        for (const Volume &v : volumes)
            if (v.mountPoint == root)
                label = v.label;
        volumeRoot = root == path;
        // A volume that does not answer (an unreachable share) shows 0 rather than garbage.
        const VolumeSpace space = VolumeList::spaceOf(root);
        // Negative figures are raised to 0 before the cast: -1 as quint64 would read
        // 18446744073709551615.
        emit panelText(m_generation, 1,
                       StatusTexts::driveText(root, label, quint64(qMax<qint64>(0, space.total)),
                                              quint64(qMax<qint64>(0, space.totalFree)), uiLocale()));
    }
    // Clears the size of the folder shown before, as the walk may take long. For a volume root or
    // a virtual folder it stays empty.
    emit panelText(m_generation, 2, QString());
    if (!fileSystemPath || volumeRoot)
        return;
    const quint64 bytes = folderSize(path, [this] { return isCurrent(); });
    // A walk that was stopped returns only a partial sum, which must not be shown.
    if (isCurrent())
        emit panelText(m_generation, 2, StatusTexts::folderSizeText(bytes, uiLocale()));
}

// Adds up file lengths (not disk blocks) with a stack of paths instead of recursion. Gives 0 when
// folder is missing or no directory, and the sum so far when keepGoing says stop; an empty
// keepGoing never stops it.
quint64 TShowfolderinfoThread::folderSize(const QString &folder, const std::function<bool()> &keepGoing)
{
    const QByteArray start = QFile::encodeName(folder);
    struct stat st;
    if (::stat(start.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    const dev_t device = st.st_dev;
    const QSet<QByteArray> mounts = mountPoints();

    // Folders still to list; one directory is open at a time, however deep the tree.
    std::vector<QByteArray> pending{start};
    quint64 total = 0;
    while (!pending.empty()) {
        if (keepGoing && !keepGoing())
            break;
        QByteArray dir = std::move(pending.back());
        pending.pop_back();
        // O_NOFOLLOW matters if a folder was replaced by a link after it was put on the stack.
        int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue; // unreadable folders count as empty
        // From here d owns fd, and closedir() closes both; only a failed fdopendir() leaves fd to
        // be closed by hand.
        DIR *d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        if (!dir.endsWith('/'))
            dir.append('/');
        while (dirent *e = ::readdir(d)) {
            // Skips "." and "..", which would make the walk go round for ever, and with them every
            // other name starting with a dot.
            if (e->d_name[0] == '.')
                continue;
            struct stat es;
            if (::fstatat(fd, e->d_name, &es, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(es.st_mode)) {
                QByteArray child = dir + e->d_name;
                // Stays on the starting file system. A bind mount can have the same device number,
                // so the mount list is asked as well.
                if (es.st_dev == device && !mounts.contains(child))
                    pending.push_back(std::move(child));
            } else if (!S_ISLNK(es.st_mode)) {
                // A link adds nothing: its target is counted where it lives, if below at all.
                total += quint64(es.st_size);
            }
        }
        ::closedir(d);
    }
    return total;
}
