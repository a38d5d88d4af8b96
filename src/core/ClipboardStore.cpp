/*
 * Sends clipboard access through one replaceable pointer, which falls back to an in-process store
 * and so is never null.
 */
#include "core/ClipboardStore.h"

namespace {

class MemoryClipboardStore final : public ClipboardStore
{
public:
    ClipboardSnapshot snapshot() override { return m_content; }
    void setContents(const QMap<QString, QByteArray> &formats, const QString &text) override
    {
        // Starting afresh drops an earlier picture too.
        m_content = ClipboardSnapshot();
        m_content.formats = formats;
        m_content.hasText = true;
        m_content.text = text;
    }

private:
    ClipboardSnapshot m_content;
};

MemoryClipboardStore g_memory;
ClipboardStore *g_instance = &g_memory;

} // namespace

ClipboardStore &ClipboardStore::instance()
{
    return *g_instance;
}

void ClipboardStore::setInstance(ClipboardStore *store)
{
    // The store is not owned here and must outlive its use.
    g_instance = store ? store : &g_memory;
}
