#pragma once

#include "core/TShellFolder.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One reading of a folder on a thread of its own: the rows' items are made, their
// sort keys computed and the rows sorted there, so the user-interface thread only
// takes what is ready. Destroying the load cancels it; its thread ends by itself.
class FolderLoad
{
public:
    // The rows' relative lists end to end, in row order: what a refresh compares against.
    struct RowKeys
    {
        QByteArray bytes;
        std::vector<quint32> ends;
        std::size_t size() const { return ends.size(); }
        QByteArrayView at(std::size_t i) const
        {
            const quint32 from = i ? ends[i - 1] : 0;
            return QByteArrayView(bytes).sliced(from, ends[i] - from);
        }
        void append(QByteArrayView key)
        {
            bytes.append(key);
            ends.push_back(quint32(bytes.size()));
        }
    };
    using RowKeysPtr = std::shared_ptr<const RowKeys>;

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
        // A refresh: the rows shown now. Only items not among them are made, and the last
        // piece says for each row of the new order which old row it is.
        RowKeysPtr previous;
    };

    struct Piece
    {
        // Items in the order they were read, following those of earlier pieces.
        std::vector<std::unique_ptr<TShellFolder>> items;
        bool done = false;
        // The rest is set on the last piece only.
        bool ok = true;
        int error = 0; // the system's error number when the folder could not be read
        bool firstItemIsVirtual = false;
        // The sorted order of every item handed over, by its place in the reading order;
        // empty when the items already came in their order.
        std::vector<std::uint32_t> order;
        // A file-system folder that is gone: its nearest parent that exists.
        QString nearestFolder;
        // The keys of all rows read, in their final order.
        RowKeysPtr keys;
        // A refresh: for each row of the new order the old row it is, or -1 - k for items[k].
        std::vector<int> fromPrevious;
    };

    // wake runs on the load's thread whenever pieces wait to be taken and none waited before.
    FolderLoad(Request request, std::function<void()> wake);
    ~FolderLoad();
    FolderLoad(const FolderLoad &) = delete;
    FolderLoad &operator=(const FolderLoad &) = delete;

    std::vector<Piece> take();
    // Waits at most ms for the last piece; true when it is there to be taken.
    bool waitFinished(int ms);

    // Loads whose thread is still running, in the whole process.
    static int runningCount();

private:
    struct State;
    static void run(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// The text shown in the list's place for a folder that cannot be read.
QString folderReadErrorText(int error);
