#pragma once

#include "core/folderinfo/FolderSize.h"

#include <QDialog>
#include <QStringList>

class FolderSizeCounter;
class QFormLayout;
class QLabel;

// The properties of one or several files and folders: name, type, place, size
// (folders counted in the background with a running total), contents, times,
// owner and permissions. Modeless; it never blocks the window that opened it.
class PropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PropertiesDialog(const QStringList &paths, QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    // Shows a dialog that deletes itself when closed.
    static PropertiesDialog *showFor(const QStringList &paths, QWidget *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    // The text shown in a row, by its field name ("name", "type", "location",
    // "size", "contents", "created", "modified", "accessed", "owner", "group",
    // "permissions"); empty when the row is not shown.
    QString fieldText(const QString &field) const;
    bool isCounting() const;

signals:
    void countingFinished();

private:
    QLabel *addRow(const QString &field, const QString &caption, const QString &text);
    void showTotals(const FolderTotals &totals, bool done);

    QStringList m_paths;
    QFormLayout *m_form = nullptr;
    FolderSizeCounter *m_counter = nullptr;
    bool m_hasFolders = false;
};
