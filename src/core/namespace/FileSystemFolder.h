#pragma once

#include "core/namespace/ShellFolderIntf.h"

// A file-system folder: children are the directory's entries, by name.
class FileSystemFolder final : public ShellFolderIntf
{
public:
    explicit FileSystemFolder(QString path);

    bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) override;
    bool enumObjectsEach(quint32 flags, const std::function<bool(IdListPtr)> &add, int *error) override;
    QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) override;
    quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) override;
    ShellFolderPtr BindToObject(PCItemIdList relative) override;
    bool columnHeading(int column, ColumnHeading &heading) override;
    bool GetDetailsOf(PCItemIdList relative, int column, QString &text) override;
    SortKey sortKey(int column, PCItemIdList relative) override;
    bool hasChildStat() const override { return true; }
    void statChildren(const PCItemIdList *children, std::size_t count, ChildStat *out) override;
    bool detailsFromStat(PCItemIdList relative, int column, const ChildStat &stat, QString &text) override;
    SortKey sortKeyFromStat(int column, PCItemIdList relative, const ChildStat &stat) override;
    IdListPtr SetNameOf(PCItemIdList relative, const QString &newName, QString *reason) override;
    QString iconNameOf(PCItemIdList relative, bool open) override;
    QString fileSystemPath() const override { return m_path; }

    // The full path of a child, and its raw form for system calls.
    QString childPath(PCItemIdList relative) const;
    QByteArray childNativePath(PCItemIdList relative) const;

    static bool isFolderKind(PCItemIdList item);
    static bool fileColumnHeading(int column, ColumnHeading &heading);
    static QString nameOf(PCItemIdList item);

private:
    QString m_path;
    QByteArray m_native; // ends with "/"
};

// Validates a new name for an entry: false with a Chinese reason when it cannot be one.
bool isValidFileName(const QString &name, QString *reason);
