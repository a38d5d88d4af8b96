/*
 * Adds up the bytes, files and folders of a tree. CountFolderTree() makes one Walker per call; the
 * folder stack calls its list() for the folder it is in, which adds the files to the totals and
 * returns the names to descend into. The cancel flag is checked at each entry and also handed to
 * the folder stack, so a cancelled walk still returns what it had counted.
 */
#include "core/folderinfo/FolderSize.h"
#include "core/namespace/FileName.h"

#include "core/system/DirectoryReader.h"
#include "core/system/FolderStack.h"

#include <chrono>
#include <vector>

namespace {

class Walker
{
public:
    Walker(HiddenNames hidden, const std::atomic<bool> *cancel, const FolderWalkProgress &progress)
        : m_skipHidden(hidden == HiddenNames::Skip)
        , m_cancel(cancel)
        , m_progress(progress)
        , m_lastReport(std::chrono::steady_clock::now())
    {
    }

    // Each folder opened relative to its parent: neither the length of paths nor
    // the depth of the tree has a limit.
    void walk(const QByteArray &path)
    {
        // A root that cannot be opened leaves the totals at zero, with no error told to the
        // caller.
        if (!m_folders.openRoot(std::string_view(path.constData(), size_t(path.size()))))
            return;
        m_folders.walk([this] { return list(); }, [this] { return cancelled(); });
    }

    const FolderTotals &totals() const { return m_totals; }

private:
    // Counts the files of the current folder and gives its sub-folders.
    std::vector<std::string> list()
    {
        std::vector<std::string> folders;
        const unsigned flags = DirectoryReader::SizeFiles | (m_skipHidden ? DirectoryReader::SkipHidden : 0u);
        DirectoryReader::readAt(m_folders.fd(), flags, [&](const DirectoryReader::Entry &entry) {
            // This return skips just one entry; after a cancel the remaining entries of the folder
            // pass through here uncounted.
            if (cancelled())
                return;
            if (entry.type == DirectoryEntry::Type::Folder) {
                ++m_totals.folders;
                folders.emplace_back(entry.name, entry.size);
            } else if (entry.type == DirectoryEntry::Type::File) {
                // Without a status there is no size to add, so the entry is not counted as a file
                // either.
                if (!entry.statted)
                    return;
                ++m_totals.files;
                m_totals.bytes += quint64(entry.bytes);
            }
            maybeReport();
        });
        return folders;
    }

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void maybeReport()
    {
        // The clock is read only at every 1024th counted entry, as 1024 & 1023 is 0, which keeps
        // the time check cheap. A tree with fewer entries therefore never reports progress.
        if (!m_progress || (++m_sinceCheck & 1023) != 0)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - m_lastReport < std::chrono::milliseconds(100))
            return;
        m_lastReport = now;
        m_progress(m_totals);
    }

    bool m_skipHidden;
    const std::atomic<bool> *m_cancel;
    // A reference to the caller's function, so a Walker must not outlive the call that made it.
    const FolderWalkProgress &m_progress;
    std::chrono::steady_clock::time_point m_lastReport;
    unsigned m_sinceCheck = 0;
    FolderStack m_folders;
    FolderTotals m_totals;
};

} // namespace

FolderTotals CountFolderTree(
    const QString &path, HiddenNames hidden, const std::atomic<bool> *cancel, const FolderWalkProgress &progress)
{
    // The folder asked for is opened even when it is reached through a link.
    Walker walker(hidden, cancel, progress);
    walker.walk(FileName::encode(path));
    return walker.totals();
}

quint64 FolderSize(const QString &path)
{
    return CountFolderTree(path, HiddenNames::Skip).bytes;
}
