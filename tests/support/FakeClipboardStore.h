#pragma once

#include "core/fileops/ClipboardStore.h"

// A clipboard in memory that installs itself for the test and counts nothing but what it holds.
class FakeClipboardStore final : public ClipboardStore
{
public:
    FakeClipboardStore() { ClipboardStore::setInstance(this); }
    ~FakeClipboardStore() override { ClipboardStore::setInstance(nullptr); }

    ClipboardSnapshot snapshot() override { return content; }
    void setContents(const QMap<QString, QByteArray> &formats, const QString &text) override
    {
        content = ClipboardSnapshot();
        content.formats = formats;
        content.hasText = true;
        content.text = text;
    }

    ClipboardSnapshot content;
};
