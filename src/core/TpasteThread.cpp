#include "core/TpasteThread.h"

#include "core/ClipboardFiles.h"

TpasteThread::TpasteThread(const QString &destination, ClipboardSnapshot snapshot)
    : m_destination(destination)
    , m_snapshot(std::move(snapshot))
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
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
