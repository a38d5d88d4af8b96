#pragma once

#include "core/namespace/ShellFolderIntf.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/PageMemory.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One reading of a folder on a thread of its own: the rows' items are made, their
// files' stat read, their sort keys computed and the rows sorted there, and for a
// refresh the changes against the rows shown are worked out, so the user-interface
// thread only takes what is ready. Destroying the load cancels it; its thread ends by itself.
class FolderLoad
{
public:
    // The rows' relative lists end to end, in row order: what a refresh compares against.
    struct RowKeys
    {
        PageVector<char> bytes;
        PageVector<quint32> ends;
        std::size_t size() const { return ends.size(); }
        QByteArrayView at(std::size_t i) const
        {
            const quint32 from = i ? ends[i - 1] : 0;
            return QByteArrayView(bytes.data() + from, qsizetype(ends[i] - from));
        }
        void append(QByteArrayView key)
        {
            bytes.insert(bytes.end(), key.begin(), key.end());
            ends.push_back(quint32(bytes.size()));
        }
    };
    using RowKeysPtr = std::shared_ptr<const RowKeys>;
    using Stat = ShellFolderIntf::ChildStat;
    using Items = PageVector<std::unique_ptr<TShellFolder>>;
    using Order = PageVector<std::uint32_t>;

    struct Request
    {
        std::shared_ptr<TShellFolder> root; // kept alive by the load
        quint32 flags = 0; // SHCONTF
        bool sorted = true;
        int sortColumn = 0;
        bool ascending = true;
        // Hand rows over while the folder is still being read (a folder newly shown),
        // or all at once at the end (a refresh of rows that are shown already).
        bool batches = true;
        // A refresh: the rows shown now, in their order, and where the list stores each;
        // new items will be stored from storageSize on. Only items not among the rows are made.
        RowKeysPtr previous;
        Order previousOrder;
        std::size_t storageSize = 0;
        // Rows renamed since previous was made: the row and its key now.
        std::vector<std::pair<std::uint32_t, QByteArray>> renamed;
        // A row to find in the final order (the folder the list came up from).
        QByteArray findKey;
    };

    struct Piece
    {
        // New items in the order they were read, following those of earlier pieces.
        Items items;
        // Of a batch or of a load's last piece: what the stat of each of its items said.
        // Of a refresh's last piece: of every stored item by its place in the store, the
        // new items after the old ones; places of rows that went are left unknown.
        PageVector<Stat> stats;
        bool done = false;
        // The rest is set on the last piece only.
        bool ok = true;
        int error = 0; // the system's error number when the folder could not be read
        bool firstItemIsVirtual = false;
        // A file-system folder that is gone: its nearest parent that exists.
        QString nearestFolder;
        // The keys of all rows, in their final order.
        RowKeysPtr keys;
        // The final row of Request::findKey, -1 when it is not there.
        int foundRow = -1;
        // A load: for each row the item it shows, by the reading order; empty when the
        // items came in their order. rowOf is the other way round.
        // A refresh: for each row where its item is stored.
        Order order;
        Order rowOf;
        // A refresh: the rows shown before that went, as ranges from the bottom up; the
        // final row of each row shown before (-1: gone) and of each new item.
        std::vector<std::pair<int, int>> removed;
        PageVector<int> rowOfPrevious;
        PageVector<int> rowOfNew;
        // The rows that stay keep their order and the new ones come after them.
        bool sameOrder = false;
    };

    // wake runs on the load's thread whenever pieces wait to be taken and none waited before.
    FolderLoad(Request request, std::function<void()> wake);
    ~FolderLoad();
    FolderLoad(const FolderLoad &) = delete;
    FolderLoad &operator=(const FolderLoad &) = delete;

    std::vector<Piece> take();
    // Waits at most ms for the last piece; true when it is there to be taken.
    bool waitFinished(int ms);
    // The same, but gives up as soon as the reader can tell the folder is no small one.
    bool waitFinishedIfSmall(int ms);

    // Loads whose thread is still running, in the whole process.
    static int runningCount();

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// The text shown in the list's place for a folder that cannot be read.
QString folderReadErrorText(int error);
