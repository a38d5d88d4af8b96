#pragma once

#include "core/namespace/ShellFolderIntf.h"
#include "core/system/VolumeList.h"

// The root of the namespace: Computer, Trash, Network and the entries of the
// desktop folder. It also parses every text the file list accepts as a folder.
class DesktopFolder final : public ShellFolderIntf
{
public:
    bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) override;
    QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) override;
    quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) override;
    int CompareIDs(int column, PCItemIdList a, PCItemIdList b) override;
    ShellFolderPtr BindToObject(PCItemIdList relative) override;
    bool columnHeading(int column, ColumnHeading &heading) override;
    bool GetDetailsOf(PCItemIdList relative, int column, QString &text) override;
    SortKey sortKey(int column, PCItemIdList relative) override;
    IdListPtr SetNameOf(PCItemIdList relative, const QString &newName, QString *reason) override;
    IdListPtr ParseDisplayName(const QString &name) override;
    QString iconNameOf(PCItemIdList relative, bool open) override;

    // The absolute list of a file-system path that exists: Computer, its volume, then each name.
    static IdListPtr parsePath(const QString &path);
};

// One item per volume, mounted or not; as the network folder, the remote places mounted and the
// entries of GIO's network folder.
class ComputerFolder final : public ShellFolderIntf
{
public:
    explicit ComputerFolder(bool networkOnly)
        : m_networkOnly(networkOnly)
    {
    }

    bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) override;
    QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) override;
    quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) override;
    ShellFolderPtr BindToObject(PCItemIdList relative) override;
    bool columnHeading(int column, ColumnHeading &heading) override;
    bool GetDetailsOf(PCItemIdList relative, int column, QString &text) override;
    SortKey sortKey(int column, PCItemIdList relative) override;
    QString iconNameOf(PCItemIdList relative, bool open) override;
    QString mountTargetOf(PCItemIdList relative) override;
    QStringList deviceVerbsOf(PCItemIdList relative) override;

    static QString captionOf(const Volume &volume);
    static Volume volumeAt(const QString &mountPoint);

private:
    bool m_networkOnly;
};
