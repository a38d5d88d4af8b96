#pragma once

#include <QDialog>
#include <QHash>
#include <QPersistentModelIndex>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class QWidget;

// The folder chooser of the file list window and of vindle's text search (the system's folder
// picker of the design): a tree of folders named as the file list names them, beside a field that
// takes a folder's path as it is shown (read back through NameDisplay), so that a folder whose name
// is not UTF-8 is found and chosen by its own bytes, and none is drawn with a direction control at
// work. It chooses a folder and makes none. Folders are read and typed paths looked up on workers.
// Given a file name, it chooses a file to save to in that folder the same way (its name typed as
// names are shown).
class FolderChooserDialog : public QDialog
{
    Q_OBJECT
public:
    // start: the folder selected first, its folders opened up to it.
    FolderChooserDialog(QWidget *owner, const QString &prompt, const QString &start);

    // A field for the name of a file to save to in the folder chosen, holding name at first.
    void askFileName(const QString &name);
    // The folder chosen (its real path), once accepted; and the file in it, when a name was asked.
    const QString &folder() const { return m_chosen; }
    const QString &file() const { return m_file; }
    QLineEdit *nameField() const { return m_name; }
    QTreeView *tree() const { return m_tree; }
    QLineEdit *field() const { return m_field; }
    // Why the typed text names no folder; empty when nothing was refused.
    QString message() const;
    // The folder selected in the tree; empty for none.
    QString selectedFolder() const;

signals:
    // The folders in path are in the tree.
    void folderRead(const QString &path);

public slots:
    void accept() override;

private:
    QStandardItem *addFolder(QStandardItem *parent, const QString &path, const QString &caption);
    void readFolder(const QModelIndex &index);
    void fillFolder(const QString &path, const QStringList &names);
    void revealNext(QStandardItem *item);
    void selectItem(QStandardItem *item);
    void showSelected();
    void choose(const QString &folder);

    QTreeView *m_tree = nullptr;
    QStandardItemModel *m_model = nullptr;
    QLineEdit *m_field = nullptr;
    QLineEdit *m_name = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_ok = nullptr;
    QString m_home;
    QString m_reveal; // the folder start named, opened up to as its folders arrive
    QString m_fieldFromTree; // the field's text as the selection put it there
    QString m_chosen;
    QString m_file;
    QHash<QString, QPersistentModelIndex> m_reading; // folders being read, by path
    quint64 m_lookup = 0; // the newest typed path looked up
};

namespace FolderChooser {

// The folder chosen, or empty for a cancel.
QString choose(QWidget *owner, const QString &prompt, const QString &start);
// The file to save to (its real path), or empty for a cancel.
QString chooseFile(QWidget *owner, const QString &prompt, const QString &start, const QString &name);

} // namespace FolderChooser
