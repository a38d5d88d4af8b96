#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelection;
class QModelIndex;
class TShellListView;

// What a screen reader sees of one of the file list's two views. The details view is a
// table: one header cell per column (sorted by its action, the order in its description),
// then the rows' cells, row by row. The icon views are a list of one item per row, named
// by the name the row shows. Children are made when asked for and follow their rows while
// rows come, go and change places. Only the view on screen tells of the keyboard's moves:
// both views share one selection, and the hidden one must not speak over the other.
class FileListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface
{
public:
    FileListAccessible(QAbstractItemView *view, TShellListView *list);
    ~FileListAccessible() override;

    // What the views call as the keyboard moves, the selection changes and they take the
    // focus; each tells the screen reader when the view is the one shown.
    static void currentChanged(QAbstractItemView *view, const QModelIndex &current);
    static void selectionChanged(
        QAbstractItemView *view, const QItemSelection &selected, const QItemSelection &deselected);
    static void focusIn(QAbstractItemView *view);
    static QString openAction();
    static QString sortAction();

    bool isTable() const;
    QAbstractItemView *view() const;
    TShellListView *list() const { return m_list; }
    // The child index of the cell (the item, in a list) at row and column.
    int childIndexOf(int row, int column) const;

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTableInterface (the details view only)
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int columnCount() const override;
    int rowCount() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *) override { m_stale = true; }

private:
    class Cell;
    class HeaderCell;
    friend class Cell;
    friend class HeaderCell;

    QAccessibleInterface *cell(int row, int column) const;
    int cellCount() const;
    QList<QWidget *> widgetChildren() const;
    QAccessibleInterface *header(int column) const;
    void watchModel() const;
    // After rows came, went or moved: each child kept goes under its row's new index, and
    // those whose row went are let go.
    void refile() const;
    // Rows that appear in the folder shown (not those of a folder being read): the reader
    // hears of a few of them.
    void rowsAppeared(int first, int last);

    TShellListView *m_list;
    mutable QPointer<QAbstractItemModel> m_model;
    mutable QHash<int, QAccessible::Id> m_cells; // by child index
    mutable QHash<int, QAccessible::Id> m_headers; // by column
    mutable bool m_stale = false;
};
