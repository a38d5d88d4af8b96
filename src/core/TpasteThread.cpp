#include "core/TpasteThread.h"

#include "core/ClipboardFiles.h"
#include "core/Workers.h"

TpasteThread::TpasteThread(const QString &destination, ClipboardSnapshot snapshot)
    : m_destination(destination)
    , m_snapshot(std::move(snapshot))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    // A paste stops through its file operation, whose cancel check also asks Workers.
    Workers::track(this, {});
    QThread::start();
}

TpasteThread *TpasteThread::startFor(const QString &destination)
{
    return new TpasteThread(destination, ClipboardStore::instance().snapshot());
}

void TpasteThread::run()
{
    PasteFromClipboard(m_destination, m_snapshot);
}
