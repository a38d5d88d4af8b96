#include "core/folderinfo/FolderInfoThread.h"

#include "core/folderinfo/FolderSize.h"
#include "core/folderinfo/StatusTexts.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/PathParts.h"
#include "core/settings/UiLocale.h"
#include "core/system/VolumeList.h"
#include "core/system/Workers.h"

std::atomic<quint64> FolderInfoThread::s_latest { 0 };

FolderInfoThread::FolderInfoThread(const QString &path, quint64 generation)
    : m_path(path)
    , m_generation(generation)
{
}

FolderInfoThread *FolderInfoThread::start(const QString &path, QObject *context, ApplyText applyText)
{
    auto *run = new FolderInfoThread(path, ++s_latest);
    connect(run, &FolderInfoThread::panelText, context,
        [applyText = std::move(applyText)](quint64 generation, int panel, const QString &text) {
            // Checked where the text is applied: a newer run may have started since it was posted.
            if (generation == s_latest.load())
                applyText(panel, text);
        });
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    // Making every run stale stops its walk at the next progress report.
    Workers::track(run, [] { abandonAll(); });
    run->QThread::start(QThread::LowPriority);
    return run;
}

void FolderInfoThread::abandonAll()
{
    ++s_latest;
}

bool FolderInfoThread::isCurrent() const
{
    return m_generation == s_latest.load(std::memory_order_relaxed);
}

void FolderInfoThread::run()
{
    const QString path = PathParts::withoutFinalSlash(m_path);
    // Virtual folders and names that are no file-system path have no volume and nothing to add up.
    const bool fileSystemPath = path.startsWith(QLatin1Char('/')) && !ClassIds::isVirtual(path);
    bool volumeRoot = false;
    bool network = false;
    if (fileSystemPath) {
        const std::vector<Volume> volumes = VolumeList::current();
        const QString root = VolumeList::volumeRootOf(path, volumes);
        Volume volume;
        volume.mountPoint = root;
        for (const Volume &v : volumes)
            if (v.mountPoint == root)
                volume = v;
        volumeRoot = root == path;
        // A remote place's tree is not walked for its size: over the network that is a walk of the
        // server, and a server that stopped answering would hold the walk (and the close) forever.
        network = volume.network;
        // A volume that does not answer (an unreachable share) shows 0 rather than garbage.
        const VolumeSpace space = VolumeList::spaceOf(volume);
        const QString &label = volume.label;
        emit panelText(m_generation, 1,
            StatusTexts::driveText(root, label, quint64(qMax<qint64>(0, space.total)),
                quint64(qMax<qint64>(0, space.totalFree)), uiLocale()));
    } else {
        // No volume: the last folder's volume does not stay named (a stick pulled out, whose tab
        // went to the computer folder).
        emit panelText(m_generation, 1, QString());
    }
    emit panelText(m_generation, 2, QString());
    if (!fileSystemPath || volumeRoot || network)
        return;
    // A run for a folder already left stops at the walk's next progress report.
    std::atomic<bool> stale { false };
    const FolderTotals totals = CountFolderTree(path, HiddenNames::Skip, &stale, [this, &stale](const FolderTotals &) {
        if (!isCurrent())
            stale = true;
    });
    if (isCurrent())
        emit panelText(m_generation, 2, StatusTexts::folderSizeText(totals.bytes, uiLocale()));
}
