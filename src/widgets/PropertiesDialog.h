#pragma once

#include "core/folderinfo/FolderSize.h"

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class FolderSizeCounter;
class QFormLayout;
class QLabel;
struct ItemProperties;

// The properties of one or several files and folders: name, type, place, size
// (folders counted in the background with a running total), contents, times,
// owner and permissions. Modeless; it never blocks the window that opened it: what
// the system says of the items is read on a worker, from the names' own bytes, and
// names are shown as the file list shows them.
class PropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit PropertiesDialog(const QStringList &paths, QWidget *parent = nullptr);
    ~PropertiesDialog() override;

    // Shows a dialog that deletes itself when closed.
    static PropertiesDialog *showFor(const QStringList &paths, QWidget *parent = nullptr);

    const QStringList &paths() const { return m_paths; }
    // The text shown in a row, by its field name ("name", "type", "target", "location",
    // "size", "contents", "created", "modified", "accessed", "owner", "group",
    // "permissions"); empty when the row is not shown.
    QString fieldText(const QString &field) const;
    bool isCounting() const;
    // The items' own details are still being read.
    bool isReading() const { return m_reading; }

signals:
    void countingFinished();
    void detailsRead();

private:
    QLabel *addRow(const QString &field, const QString &caption, const QString &text);
    void setRowShown(const QString &field, bool shown);
    void setField(const QString &field, const QString &text);
    void showDetails(const std::vector<ItemProperties> &items);
    void showTotals(const FolderTotals &totals, bool done);

    QStringList m_paths;
    QFormLayout *m_form = nullptr;
    QLabel *m_icon = nullptr;
    FolderSizeCounter *m_counter = nullptr;
    std::shared_ptr<std::atomic<bool>> m_stopReading;
    bool m_reading = false;
};
