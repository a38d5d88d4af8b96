#pragma once

#include "core/namespace/IdList.h"
#include "core/namespace/ShellFolderIntf.h"
#include "core/namespace/SystemImageList.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// An item of the namespace (one row, or the shown folder), owning its relative and
// absolute identifier lists; the class keeps the design's name. The capitalised members
// (ItemId, FullId, ParsingName, IsFolderItem, LoadColumnDetails, ...) are the design's
// routine names; the others are Qt camelCase.
class TShellFolder
{
public:
    enum class Ability { Copy, Delete, Link, Move, Rename, DropTarget, PropertySheet };
    enum class Trait { Ghosted, Link, ReadOnly, Shared, FileSystem, FileSystemAncestor, Removable, Validate };
    using Abilities = quint32; // bit (1 << Ability)
    using Traits = quint32; // bit (1 << Trait)

    // The list passed in stays the caller's.
    TShellFolder(TShellFolder *parent, PCItemIdList itemId, ShellFolderPtr folder);
    // The same, taking the list.
    TShellFolder(TShellFolder *parent, IdListPtr itemId, ShellFolderPtr folder);
    // An item with a copy of its list in its own block: a folder of many files makes one
    // allocation a row instead of two.
    static std::unique_ptr<TShellFolder> withList(TShellFolder *parent, PCItemIdList itemId, ShellFolderPtr folder);
    static void *operator new(std::size_t size);
    static void operator delete(void *block);
    ~TShellFolder();
    TShellFolder(const TShellFolder &) = delete;
    TShellFolder &operator=(const TShellFolder &) = delete;

    PCItemIdList ItemId() const { return m_itemId; }
    // Made on first use: most rows of a large folder are never asked.
    PCItemIdList FullId() const;
    TShellFolder *Parent() const { return m_parent; }
    const ShellFolderPtr &ShellFolder() const;
    ShellFolderPtr ShellFolder2();
    ShellFolderPtr DetailsSource();

    ShellFolderPtr OwnerFolder() const;
    QString ShownName() const;
    QString ParsingName() const;
    bool IsFolderItem() const;
    Abilities ItemAbilities() const;
    Traits ItemTraits() const;
    bool hasAbility(Ability a) const { return ItemAbilities() & (1u << unsigned(a)); }
    bool hasTrait(Trait t) const { return ItemTraits() & (1u << unsigned(t)); }
    int IconIndex(bool large) const;

    void LoadColumnDetails(TShellFolder *container, int count);
    // Shell column n from 1; false with the error text when texts were never loaded.
    bool tryColumnText(int n, QString &text, QString *error) const;
    const QStringList &Details() const;
    // The texts are loaded again on the next need: the item changed on disk.
    void forgetColumnDetails();
    // Which refresh of its list the texts were loaded in (the list's own count).
    quint32 detailsStamp() const { return m_extra ? m_extra->detailsStamp : 0; }
    void setDetailsStamp(quint32 stamp);

    // False when renaming is not offered for the item; false with the error text
    // "无法重命名为“…”。" and the system's reason when the folder refuses it.
    bool RenameTo(const QString &newName, QString *error = nullptr);

    // Opens the item with its default application (Launcher).
    bool OpenDefault() const;
    // Runs a named verb of the item ("properties", "open", ...); false when it has none.
    bool InvokeVerb(const QString &verb) const;

private:
    // What few items have: their own folder, and column texts once loaded. A folder of a
    // million files is a million items, so each keeps only what every one needs.
    struct Extra
    {
        ShellFolderPtr shellFolder;
        QStringList details;
        quint32 detailsStamp = 0;
    };
    Extra &extra();
    bool isDesktop() const;
    struct ListInBlock
    {
    };
    TShellFolder(ListInBlock, TShellFolder *parent, ShellFolderPtr folder);
    void init(TShellFolder *parent, ShellFolderPtr folder);
    PItemIdList listInBlock() const { return reinterpret_cast<PItemIdList>(const_cast<TShellFolder *>(this) + 1); }
    void releaseList();

    // Owned here, not by IdListPtrs: the relative list may live in the item's own block,
    // and the full one is made once by whichever thread asks first.
    PItemIdList m_itemId = nullptr;
    mutable std::atomic<PItemIdList> m_fullId { nullptr };
    TShellFolder *m_parent = nullptr;
    std::unique_ptr<Extra> m_extra;
};

// The unit-level desktop item, parent of every root item.
TShellFolder *DesktopItem();

// A name of a special folder ("rfMyComputer", any case) and its code; -1 when it is none.
int SpecialFolderCsidl(const QString &rootText);

TShellFolder *ItemForFullId(PCItemIdList fullId);

// Turns a Root text into a new root item. On failure returns null, leaves the old
// item alone and fills error with "无法转到“…”：没有这个文件夹。". A text ending in ":" is not special here.
TShellFolder *MakeRootItem(const QString &rootText, QString *error);

// Answers the item verb "properties" and friends; installed by the widget layer.
class ItemVerbHandler
{
public:
    virtual ~ItemVerbHandler() = default;
    virtual bool invoke(const TShellFolder &item, const QString &verb) = 0;
    static void setInstance(ItemVerbHandler *handler);
    static ItemVerbHandler *instance();
};
