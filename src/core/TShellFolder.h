#pragma once

#include "core/IdList.h"
#include "core/ShellFolderIntf.h"

#include <QString>
#include <QStringList>

// An item of the namespace, owning its relative and absolute identifier lists.
class TShellFolder
{
public:
    enum class Ability { Copy, Delete, Link, Move, Rename, DropTarget, PropertySheet };
    enum class Trait { Ghosted, Link, ReadOnly, Shared, FileSystem, FileSystemAncestor, Removable, Validate };
    using Abilities = quint32; // bit (1 << Ability)
    using Traits = quint32;    // bit (1 << Trait)

    // The list passed in stays the caller's.
    TShellFolder(TShellFolder *parent, PCItemIdList itemId, ShellFolderPtr folder);
    ~TShellFolder();
    TShellFolder(const TShellFolder &) = delete;
    TShellFolder &operator=(const TShellFolder &) = delete;

    PCItemIdList ItemId() const { return m_itemId; }
    PCItemIdList FullId() const { return m_fullId; }
    TShellFolder *Parent() const { return m_parent; }
    const ShellFolderPtr &ShellFolder() const { return m_shellFolder; }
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
    const QStringList &Details() const { return m_details; }
    // The texts are loaded again on the next need: the item changed on disk.
    void ForgetColumnDetails() { m_details.clear(); }
    // Which refresh of its list the texts were loaded in (the list's own count).
    quint32 detailsStamp = 0;

    // False when renaming is not offered for the item; false with the error text
    // "Rename to %s failed" and the system's reason when the folder refuses it.
    bool RenameTo(const QString &newName, QString *error = nullptr);

    // Opens the item with its default application (Launcher).
    bool OpenDefault() const;
    // Runs a named verb of the item ("properties", "open", ...); false when it has none.
    bool InvokeVerb(const QString &verb) const;

private:
    PItemIdList m_itemId = nullptr;
    PItemIdList m_fullId = nullptr;
    TShellFolder *m_parent = nullptr;
    ShellFolderPtr m_shellFolder;
    ShellFolderPtr m_shellFolder2;
    ShellFolderPtr m_detailsSource;
    QStringList m_details;
};

// The unit-level desktop item, parent of every root item.
TShellFolder *DesktopItem();

// A name of a special folder ("rfMyComputer", any case) and its code; -1 when it is none.
int SpecialFolderCsidl(const QString &rootText);

TShellFolder *ItemForFullId(PCItemIdList fullId);

// Turns a Root text into a new root item. On failure returns null, leaves the old
// item alone and fills error with "Error setting path: "%s"". A text ending in ":" is not special here.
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

// The process-wide icon list: an index names an icon theme name.
namespace SystemImageList {
int indexOf(const QString &iconName);
QString nameAt(int index);
int count();
}
