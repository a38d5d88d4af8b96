#pragma once

#include "core/fileops/ClipboardStore.h"

#include <QThread>

// One paste into a folder (the design's TpasteThread), on its own thread so the window stays responsive during a long
// copy. It starts at once and deletes itself when the paste is done; at close Workers stops it and waits. The clipboard
// is read on the user-interface thread before it starts (the snapshot).
class PasteThread final : public QThread
{
    Q_OBJECT
public:
    PasteThread(const QString &destination, ClipboardSnapshot snapshot);

    // Takes the clipboard's snapshot now (user-interface thread) and starts the worker.
    static PasteThread *startFor(const QString &destination);

protected:
    void run() override;

private:
    const QString m_destination;
    const ClipboardSnapshot m_snapshot;
};
