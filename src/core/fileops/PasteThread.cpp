/*
 * Carries out one paste on its own thread, from a clipboard snapshot taken beforehand. The
 * constructor starts the thread itself, so creating the object is enough. run() queues for the
 * devices only when the snapshot offers files, then lets PasteFromClipboard do the work and hands
 * the steps it reports to the undo stack.
 */
#include "core/fileops/PasteThread.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/OperationQueue.h"
#include "core/fileops/UndoStack.h"
#include "core/system/Workers.h"

PasteThread::PasteThread(const QString &destination, ClipboardSnapshot snapshot)
    : m_destination(destination)
    , m_snapshot(std::move(snapshot))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // A paste stops through its file operation, whose cancel check also asks Workers.
    Workers::track(this, {});
    // Last in the constructor, because run() may begin at once and reads the members set above.
    QThread::start();
}

PasteThread *PasteThread::startFor(const QString &destination)
{
    return new PasteThread(destination, ClipboardStore::instance().snapshot());
}

void PasteThread::run()
{
    // Files pasted take turns on the devices they are written to (and, cut, taken from).
    std::unique_ptr<OperationQueue::Place> place;
    const ClipboardFiles::FileOffer offer = ClipboardFiles::offerIn(m_snapshot);
    // Other content, or a destination with this prefix, is pasted without a place, so it neither
    // waits nor can be paused through the queue.
    if (offer.present && !offer.paths.isEmpty() && !m_destination.startsWith(QLatin1String("::{"))) {
        const bool cut = offer.transfer == ClipboardFiles::Transfer::Cut;
        const FileOperationKind kind = cut ? FileOperationKind::Move : FileOperationKind::Copy;
        QStringList paths { m_destination };
        if (cut)
            paths += offer.paths;
        place = OperationQueue::instance().enter(
            operationLabel(kind, int(offer.paths.size()), m_destination), OperationQueue::devicesOf(paths));
        // Leaves before anything is pasted, so there is nothing to record.
        if (!place->admitted())
            return;
    }
    std::vector<FileOperationStep> done;
    FileOperationKind kind = FileOperationKind::Copy;
    PasteFromClipboard(m_destination, m_snapshot, &done, &kind);
    // The devices are free again before the undo record is made; without a place this does
    // nothing.
    place.reset();
    UndoStack::recordOperation(kind, done);
}
