#pragma once

#include "core/fileops/ClipboardStore.h"

// The system clipboard through QClipboard; user-interface thread only.
class QtClipboardStore final : public ClipboardStore
{
public:
    ClipboardSnapshot snapshot() override;
    void setContents(const QMap<QString, QByteArray> &formats, const QString &text) override;
};
