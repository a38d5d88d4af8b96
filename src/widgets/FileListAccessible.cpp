/*
 * Presents the file list to screen readers, as a table with headings in the details view and as a
 * flat list otherwise. Children are numbered headings first, then cells row by row, then the
 * widgets lying on the rows; childIndexOf, child and indexOfChild must agree on this. Cells and
 * headings are made on demand and kept by id in m_cells and m_headers. Changes of the model's
 * structure only set m_stale, and cell() sorts the kept cells anew before its next lookup. The
 * static functions at the end turn changes of current row, selection and focus into accessibility
 * events.
 */
#include "widgets/FileListAccessible.h"

#include "widgets/Announcer.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelection>
#include <QMetaObject>
#include <QPersistentModelIndex>
#include <QTableView>
#include <QTimer>
#include <algorithm>

namespace {

// More rows than this changing at once are not told one by one (a select-all of a large folder).
constexpr int kRowsToldOneByOne = 16;

// Null while no assistive tool is active, which spares the callers all further work, and null when
// the view's interface is of another class.
FileListAccessible *interfaceOf(QAbstractItemView *view)
{
    if (!QAccessible::isActive())
        return nullptr;
    return dynamic_cast<FileListAccessible *>(QAccessible::queryAccessibleInterface(view));
}

// Whether the view is the one a user sees and works in.
bool speaks(const QAbstractItemView *view)
{
    return view->isVisible() && view->hasFocus();
}

// An invalid index when the view has no model. Column 0 stands for the whole row throughout.
QModelIndex rowIndex(const QAbstractItemView *view, int row)
{
    return view->model() ? view->model()->index(row, 0) : QModelIndex();
}

} // namespace

// A cell of the details view, or an item of an icon view: it follows its row.
class FileListAccessible::Cell final : public QAccessibleInterface,
                                       public QAccessibleTableCellInterface,
                                       public QAccessibleActionInterface
{
public:
    // Cells are made in const methods of the owner but need its non-const side, hence the cast.
    Cell(const FileListAccessible *owner, const QModelIndex &index)
        : m_owner(const_cast<FileListAccessible *>(owner))
        , m_index(index)
    {
    }

    const QPersistentModelIndex &index() const { return m_index; }

    // A persistent index turns invalid when its row is removed, and the cell with it, until
    // refile() deletes it.
    bool isValid() const override { return m_owner->isValid() && m_index.isValid(); }
    // There is no QObject behind a cell, so indexOfChild recognises cells by their C++ type
    // instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner->window(); }
    QAccessibleInterface *parent() const override { return m_owner; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return m_owner->isTable() ? QAccessible::Cell : QAccessible::ListItem; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_index.data(Qt::DisplayRole).toString();
        // In the details view those columns are cells of their own; an icon item has no other
        // place for them.
        if (t == QAccessible::Description && !m_owner->isTable()) {
            // What the details view's other columns say of the row: its type, size, date.
            QStringList details;
            const QAbstractItemModel *model = m_index.model();
            // Empty columns leave no gap: the texts "A", "" and "B" become "A，B".
            for (int c = 1; c < model->columnCount(); ++c) {
                const QString text = model->index(m_index.row(), c).data(Qt::DisplayRole).toString();
                if (!text.isEmpty())
                    details << text;
            }
            return details.join(QStringLiteral("，"));
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QAbstractItemView *view = m_owner->view();
        const QRect inViewport = view->visualRect(m_index);
        if (inViewport.isEmpty() || !view->isVisible())
            return {};
        // visualRect counts from the viewport's corner, not the view's, whose frame and heading
        // lie outside it.
        return QRect(view->viewport()->mapToGlobal(inViewport.topLeft()), inViewport.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        QAbstractItemView *view = m_owner->view();
        state.focusable = true;
        state.selectable = true;
        state.multiSelectable = true;
        state.extSelectable = true;
        state.selected = isSelected();
        // In the table only the first cell of the current row reports focus, the same cell that
        // focusChild() and currentChanged() name. Without this a row would show one focused cell
        // per column.
        state.focused = view->hasFocus() && view->currentIndex().row() == m_index.row()
            && (m_index.column() == 0 || !m_owner->isTable());
        state.invisible = !view->isVisible();
        // A row scrolled out of sight keeps its rectangle, which then lies outside the viewport.
        state.offscreen = !view->viewport()->rect().intersects(view->visualRect(m_index));
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // An icon item belongs to no table, so it must not claim to be a table cell.
        if (type == QAccessible::TableCellInterface && m_owner->isTable())
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    // QAccessibleTableCellInterface
    bool isSelected() const override
    {
        QAbstractItemView *view = m_owner->view();
        // Asks for column 0 whatever the cell's own column is, so the cells of one row answer
        // alike.
        return isValid() && view->selectionModel()
            && view->selectionModel()->isSelected(m_index.sibling(m_index.row(), 0));
    }
    QList<QAccessibleInterface *> columnHeaderCells() const override
    {
        // header() gives null in an icon view, which makes the list empty.
        QAccessibleInterface *header = isValid() ? m_owner->header(m_index.column()) : nullptr;
        return header ? QList<QAccessibleInterface *> { header } : QList<QAccessibleInterface *>();
    }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_index.column(); }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_owner; }

    // QAccessibleActionInterface: the row opens as a double-click opens it.
    QStringList actionNames() const override
    {
        // One action for each row, offered by its first cell, or a reader would find it again in
        // each column.
        return isValid() && m_index.column() == 0 ? QStringList { openAction() } : QStringList();
    }
    QString localizedActionName(const QString &name) const override { return name; }
    void doAction(const QString &name) override
    {
        if (!isValid() || name != openAction())
            return;
        QAbstractItemView *view = m_owner->view();
        // DblClick() is given no row, so the row is first made current and the sole selected one.
        view->selectionModel()->setCurrentIndex(
            m_index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // After the screen reader's call returns: opening may ask a question.
        TShellListView *list = m_owner->list();
        // With list as the context, the queued call is dropped if the list is destroyed first.
        QMetaObject::invokeMethod(
            list, [list] { list->DblClick(); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &name) const override
    {
        return name == openAction() ? QStringList { QStringLiteral("Return") } : QStringList();
    }

private:
    // Not owned. The owner deletes its cells in its destructor, so this pointer doesn't outlive
    // it.
    FileListAccessible *m_owner;
    // Follows the row when others are inserted, removed or sorted around it; a plain row number
    // would come to mean another file.
    QPersistentModelIndex m_index;
};

// A column's heading in the details view: its caption, the order it sorts in, and sorting by it.
class FileListAccessible::HeaderCell final : public QAccessibleInterface,
                                             public QAccessibleTableCellInterface,
                                             public QAccessibleActionInterface
{
public:
    HeaderCell(const FileListAccessible *owner, int column)
        : m_owner(const_cast<FileListAccessible *>(owner))
        , m_column(column)
    {
    }

    int column() const { return m_column; }

    // A heading holds a bare column number, so it turns invalid when the model has fewer columns
    // than that. header() admits no negative column.
    bool isValid() const override { return m_owner->isValid() && m_column < m_owner->columnCount(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_owner->window(); }
    QAccessibleInterface *parent() const override { return m_owner; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return m_owner->columnDescription(m_column);
        if (t == QAccessible::Description) {
            // 1 is ascending and -1 descending; a column that isn't sorted by gets no description.
            switch (m_owner->list()->sortDirectionAt(m_column)) {
            case 1:
                return QStringLiteral("按此列升序排列");
            case -1:
                return QStringLiteral("按此列降序排列");
            default:
                return {};
            }
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override { }

    QRect rect() const override
    {
        // Null for an icon view, which has no headings to place.
        const auto *table = qobject_cast<QTableView *>(m_owner->view());
        if (!isValid() || !table || !table->isVisible())
            return {};
        QHeaderView *header = table->horizontalHeader();
        // Takes the logical column and gives its place on screen, so moved sections and sideways
        // scrolling are accounted for.
        const QRect section(
            header->sectionViewportPosition(m_column), 0, header->sectionSize(m_column), header->viewport()->height());
        return QRect(header->viewport()->mapToGlobal(section.topLeft()), section.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.invisible = !m_owner->view()->isVisible();
        state.checkable = false;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface *>(this);
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    // Headings lie above row 0, as in the numbering of children, where they come before the first
    // row.
    int rowIndex() const override { return -1; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return m_owner; }

    QStringList actionNames() const override { return isValid() ? QStringList { sortAction() } : QStringList(); }
    QString localizedActionName(const QString &name) const override { return name; }
    void doAction(const QString &name) override
    {
        if (!isValid() || name != sortAction())
            return;
        TShellListView *list = m_owner->list();
        // Copied out because refile() may delete this heading before the queued call runs.
        const int column = m_column;
        QMetaObject::invokeMethod(
            list, [list, column] { list->headerClick(column); }, Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    FileListAccessible *m_owner;
    int m_column;
};

FileListAccessible::FileListAccessible(QAbstractItemView *view, TShellListView *list)
    : QAccessibleWidget(view, QAccessible::Table)
    , m_list(list)
{
    // The view may have no model yet; cell() calls this again, so a model set later is picked up
    // too.
    watchModel();
}

FileListAccessible::~FileListAccessible()
{
    // The interfaces are registered with QAccessible and would live on there, with m_owner
    // pointing at a deleted object.
    for (QAccessible::Id id : std::as_const(m_cells))
        QAccessible::deleteAccessibleInterface(id);
    for (QAccessible::Id id : std::as_const(m_headers))
        QAccessible::deleteAccessibleInterface(id);
}

QString FileListAccessible::openAction()
{
    // Serves both as the action's name and as its displayed text, and doAction() compares against
    // it. The same holds for sortAction().
    return QStringLiteral("打开");
}

QString FileListAccessible::sortAction()
{
    return QStringLiteral("排序");
}

bool FileListAccessible::isTable() const
{
    // Decided by the class of the view, not by a stored mode, so one object keeps its answer as
    // long as its widget lives.
    return qobject_cast<const QTableView *>(object()) != nullptr;
}

QAbstractItemView *FileListAccessible::view() const
{
    // The constructor accepts no other kind of widget, which makes the unchecked cast valid.
    return static_cast<QAbstractItemView *>(widget());
}

// Connects to the view's model if it isn't the one already watched. Called before each cell
// lookup, so it returns at once in the usual case; without that test each call would add another
// set of connections.
void FileListAccessible::watchModel() const
{
    QAbstractItemModel *model = view()->model();
    if (!model || model == m_model)
        return;
    m_model = model;
    // Cells kept so far may belong to the former model.
    m_stale = true;
    auto *self = const_cast<FileListAccessible *>(this);
    // Only marks: many changes in a row cost one refile() at the next lookup. Changed data needs
    // no mark, because cells read their text from the model when asked.
    const auto stale = [self] { self->m_stale = true; };
    // The view is the context object of these connections, so they end with it.
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted, view(), [self](const QModelIndex &, int first, int last) {
            // Set before rowsAppeared(), as the rows below the new ones now have other numbers.
            self->m_stale = true;
            self->rowsAppeared(first, last);
        });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view(), stale);
    QObject::connect(model, &QAbstractItemModel::modelReset, view(), stale);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view(), stale);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, view(), stale);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, view(), stale);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, view(), stale);
}

// Gives a cell's number among the children, the reverse of child(). With 4 columns, row 2, column
// 1 is 4 + 2 * 4 + 1 = 13, the first 4 numbers being the headings. In an icon view the row is the
// number, and other columns have none. The row isn't checked against the model.
int FileListAccessible::childIndexOf(int row, int column) const
{
    if (!isTable())
        return column == 0 ? row : -1;
    const int columns = columnCount();
    return columns + row * columns + column;
}

QAccessible::Role FileListAccessible::role() const
{
    return isTable() ? QAccessible::Table : QAccessible::List;
}

QAccessible::State FileListAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = true;
    state.extSelectable = true;
    return state;
}

QString FileListAccessible::text(QAccessible::Text t) const
{
    // The folder shown, beside the list's own name.
    if (t == QAccessible::Description && view()->accessibleDescription().isEmpty())
        return m_list->Root();
    return QAccessibleWidget::text(t);
}

int FileListAccessible::columnCount() const
{
    return view()->model() ? view()->model()->columnCount() : 0;
}

int FileListAccessible::rowCount() const
{
    return view()->model() ? view()->model()->rowCount() : 0;
}

int FileListAccessible::cellCount() const
{
    if (!isTable())
        return rowCount();
    // The extra row is the headings: 4 columns and 10 rows make 44, so the first widget on the
    // rows is child 44.
    return columnCount() * (rowCount() + 1);
}

QList<QWidget *> FileListAccessible::widgetChildren() const
{
    // What sits on the rows: the rename editor while it is open.
    QList<QWidget *> widgets;
    // Only direct children of the viewport count. Hidden widgets are left out, so the numbers of
    // those after them shift when one is shown or hidden.
    for (QObject *object : view()->viewport()->children()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && !widget->isWindow() && widget->isVisible())
            widgets << widget;
    }
    return widgets;
}

int FileListAccessible::childCount() const
{
    return cellCount() + int(widgetChildren().size());
}

QAccessibleInterface *FileListAccessible::child(int index) const
{
    const int cells = cellCount();
    if (index < 0)
        return nullptr;
    // Beyond the cells come the widgets; past the last of them there is no child.
    if (index >= cells) {
        const QList<QWidget *> widgets = widgetChildren();
        return index - cells < widgets.size() ? QAccessible::queryAccessibleInterface(widgets[index - cells]) : nullptr;
    }
    if (!isTable())
        return cell(index, 0);
    const int columns = columnCount();
    if (index < columns)
        return header(index);
    // Undoes childIndexOf(): with 4 columns, 13 gives row 13 / 4 - 1 = 2 and column 13 % 4 = 1.
    // There is no division by zero, since without columns cellCount() is 0 and the branch above
    // has returned.
    return cell(index / columns - 1, index % columns);
}

QAccessibleInterface *FileListAccessible::cellAt(int row, int column) const
{
    return cell(row, column);
}

// Returns the one interface for a cell, making it at the first request. A reader that asks twice
// gets the same object as long as the row exists.
QAccessibleInterface *FileListAccessible::cell(int row, int column) const
{
    // Must come before the test of m_stale, which it sets when the view has a new model.
    watchModel();
    // The keys are child numbers of the former layout; a lookup before refiling could return
    // another row's cell.
    if (m_stale)
        refile();
    // An icon view has the single column 0, however many the model has.
    if (row < 0 || row >= rowCount() || column < 0 || column >= (isTable() ? columnCount() : 1))
        return nullptr;
    const int key = childIndexOf(row, column);
    if (const auto found = m_cells.constFind(key); found != m_cells.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *made = new Cell(this, view()->model()->index(row, column));
    // Registering hands the object to QAccessible, which frees it when its id is deleted; the map
    // keeps the id alone.
    m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
}

QAccessibleInterface *FileListAccessible::header(int column) const
{
    if (!isTable() || column < 0 || column >= columnCount())
        return nullptr;
    // Keyed by column alone, so changes of rows leave the headings as they are.
    if (const auto found = m_headers.constFind(column); found != m_headers.constEnd())
        return QAccessible::accessibleInterface(*found);
    auto *made = new HeaderCell(this, column);
    m_headers.insert(column, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Files the kept cells under their present child numbers after the model has changed, and deletes
// those that have lost their place. Keeping the others lets a reader go on using the objects it
// holds.
void FileListAccessible::refile() const
{
    m_stale = false;
    QHash<int, QAccessible::Id> kept;
    for (QAccessible::Id id : std::as_const(m_cells)) {
        auto *cell = static_cast<Cell *>(QAccessible::accessibleInterface(id));
        const QPersistentModelIndex &index = cell->index();
        // With 4 columns, the cell of row 2, column 1 was filed under 13; a row inserted above
        // moves its index to row 3, and it goes under 17.
        const int key = index.isValid() ? childIndexOf(index.row(), index.column()) : -1;
        // -1 means its row or column is gone. If two cells came to the same number, the first one
        // filed stays.
        if (key < 0 || kept.contains(key))
            QAccessible::deleteAccessibleInterface(id);
        else
            kept.insert(key, id);
    }
    m_cells = std::move(kept);
    const int columns = columnCount();
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        // Headings whose column no longer exists go; the others still fit their number.
        if (it.key() >= columns) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_headers.erase(it);
        } else {
            ++it;
        }
    }
}

int FileListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // Asked of any child: the rename editor, the header and scroll bars are widgets, not cells.
    if (!child)
        return -1;
    if (const auto *header = dynamic_cast<const HeaderCell *>(child))
        return header->parent() == this && header->isValid() ? header->column() : -1;
    if (const auto *cell = dynamic_cast<const Cell *>(child)) {
        if (cell->parent() != this || !cell->isValid())
            return -1;
        const QPersistentModelIndex &index = cell->index();
        return childIndexOf(index.row(), isTable() ? index.column() : 0);
    }
    // What is left must be a widget on the rows; an interface without a QObject, or with another
    // kind of object, ends as -1.
    auto *widget = qobject_cast<QWidget *>(child->object());
    const qsizetype at = widget ? widgetChildren().indexOf(widget) : -1;
    return at < 0 ? -1 : cellCount() + int(at);
}

QAccessibleInterface *FileListAccessible::childAt(int x, int y) const
{
    const QPoint global(x, y);
    if (const auto *table = qobject_cast<QTableView *>(view())) {
        QHeaderView *header = table->horizontalHeader();
        const QPoint inHeader = header->viewport()->mapFromGlobal(global);
        // The heading has a viewport of its own outside the one that holds the rows, so it is
        // tested first, in its own coordinates. Right of the last section logicalIndexAt gives -1,
        // for which header() returns null.
        if (header->isVisible() && header->viewport()->rect().contains(inHeader))
            return this->header(header->logicalIndexAt(inHeader));
    }
    const QModelIndex index = view()->indexAt(view()->viewport()->mapFromGlobal(global));
    // Empty space below or beside the rows has no child.
    return index.isValid() ? cell(index.row(), isTable() ? index.column() : 0) : nullptr;
}

QAccessibleInterface *FileListAccessible::focusChild() const
{
    if (!view()->hasFocus())
        return nullptr;
    const QModelIndex current = view()->currentIndex();
    // Focus belongs to the row, so its first cell stands for it even if another column is current.
    return current.isValid() ? cell(current.row(), 0) : nullptr;
}

void *FileListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableInterface)
        return isTable() ? static_cast<QAccessibleTableInterface *>(this) : nullptr;
    return QAccessibleWidget::interface_cast(type);
}

QString FileListAccessible::columnDescription(int column) const
{
    const std::vector<TShellListView::Column> &columns = m_list->columns();
    // The list's own caption comes first; the model's heading serves for columns the list doesn't
    // know.
    if (column >= 0 && column < int(columns.size()))
        return columns[std::size_t(column)].caption;
    return view()->model() ? view()->model()->headerData(column, Qt::Horizontal).toString() : QString();
}

int FileListAccessible::selectedRowCount() const
{
    int rows = 0;
    if (const QItemSelectionModel *selection = view()->selectionModel())
        for (const QItemSelectionRange &range : selection->selection())
            rows += range.height();
    return rows;
}

int FileListAccessible::selectedCellCount() const
{
    return selectedRowCount() * columnCount();
}

QList<int> FileListAccessible::selectedRows() const
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view()->selectionModel())
        for (const QItemSelectionRange &range : selection->selection())
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows << row;
    // Ranges come in no set order and may share rows: 5 to 6 and 2 to 4 and 4 to 5 become 2, 3, 4,
    // 5, 6.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

QList<QAccessibleInterface *> FileListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (int row : selectedRows())
        for (int column = 0; column < columnCount(); ++column)
            cells << cell(row, column);
    return cells;
}

bool FileListAccessible::isRowSelected(int row) const
{
    // Like Cell::isSelected(), judged by column 0.
    return view()->selectionModel() && view()->selectionModel()->isSelected(rowIndex(view(), row));
}

bool FileListAccessible::selectRow(int row)
{
    const QModelIndex index = rowIndex(view(), row);
    if (!index.isValid())
        return false;
    // Adds the row to the selection and leaves the rest selected; Rows extends it to all columns.
    view()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

bool FileListAccessible::unselectRow(int row)
{
    const QModelIndex index = rowIndex(view(), row);
    if (!index.isValid())
        return false;
    view()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return true;
}

// Tells the reader of rows that turn up in a list already shown, such as a newly made file. The
// work is put off to the next turn of the event loop.
void FileListAccessible::rowsAppeared(int first, int last)
{
    // The first filling of a folder isn't news and stays silent; a refresh that brings new rows is
    // told.
    if ((m_list->isLoading() && !m_list->isRefreshing()) || !view()->isVisible())
        return;
    // Told once the rows have their places, the new order swapped in after them.
    QList<QPersistentModelIndex> rows;
    // Persistent, because the rows may be sorted elsewhere or removed before the timer fires. At
    // most 16 are kept.
    for (int row = first; row <= last && row < first + kRowsToldOneByOne; ++row)
        rows << QPersistentModelIndex(rowIndex(view(), row));
    // The full number, not the number kept: 40 new rows send 16 events but are announced as 40.
    const int count = last - first + 1;
    QPointer<QAbstractItemView> view = this->view();
    // With view as the context, the timer doesn't fire once the view is destroyed.
    QTimer::singleShot(0, view, [view, rows, count] {
        // Looked up anew instead of capturing this, as the interface may be gone by then or no
        // longer wanted.
        FileListAccessible *self = interfaceOf(view);
        if (!self)
            return;
        QStringList names;
        for (const QPersistentModelIndex &row : rows) {
            if (!row.isValid())
                continue;
            names << row.data(Qt::DisplayRole).toString();
            // cell() refiles first if needed, so row.row() is matched against the present order.
            if (QAccessibleInterface *made = self->cell(row.row(), 0)) {
                QAccessibleEvent event(made, QAccessible::ObjectCreated);
                QAccessible::updateAccessibility(&event);
            }
        }
        // Said to a user working in the list; a few by name.
        if (!view->hasFocus() || names.isEmpty())
            return;
        // Two new files a and b are read as "新出现：a、b"; 40 as "新出现 40 项".
        Announcer::tell(view,
            count <= 3 ? QStringLiteral("新出现：") + names.join(QStringLiteral("、"))
                       : QStringLiteral("新出现 %1 项").arg(count));
    });
}

// Reports the new current row as the focused object, if the view is visible and has the focus.
// Moves in a list the user isn't working in would otherwise pull the reader away.
void FileListAccessible::currentChanged(QAbstractItemView *view, const QModelIndex &current)
{
    if (!current.isValid() || !speaks(view))
        return;
    FileListAccessible *self = interfaceOf(view);
    if (!self)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    // Names the row's first cell by its child number: with 4 columns row 2 is child 12, in an icon
    // view it is child 2.
    event.setChild(self->childIndexOf(current.row(), 0));
    QAccessible::updateAccessibility(&event);
}

void FileListAccessible::selectionChanged(
    QAbstractItemView *view, const QItemSelection &selected, const QItemSelection &deselected)
{
    // Visibility is enough here, unlike for currentChanged(): a selection may change while the
    // focus is elsewhere.
    if (!view->isVisible())
        return;
    FileListAccessible *self = interfaceOf(view);
    if (!self)
        return;
    std::vector<int> rows;
    for (const QItemSelection *change : { &selected, &deselected }) {
        for (const QItemSelectionRange &range : *change) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                // One more than the limit is enough to know it has been passed, so a select-all of
                // 5000 rows stores 17 numbers. The break leaves only the innermost loop; further
                // ranges then add nothing.
                if (rows.size() > std::size_t(kRowsToldOneByOne))
                    break;
                rows.push_back(row);
            }
        }
    }
    if (rows.size() > std::size_t(kRowsToldOneByOne)) {
        // Tells the reader that much has changed inside the view, in place of one event for each
        // row.
        QAccessibleEvent event(view, QAccessible::SelectionWithin);
        QAccessible::updateAccessibility(&event);
        return;
    }
    std::sort(rows.begin(), rows.end());
    // A row may occur in several ranges, or among both the selected and the deselected; it gets
    // one event.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        // Sent for deselected rows as well; which of the two happened shows in the cell's selected
        // state.
        QAccessibleEvent event(view, QAccessible::Selection);
        event.setChild(self->childIndexOf(row, 0));
        QAccessible::updateAccessibility(&event);
    }
}

void FileListAccessible::focusIn(QAbstractItemView *view)
{
    // After the view's own focus event, which the toolkit sends once the focus-in handlers
    // return: a reader speaks the last object focused, and that must be the row.
    QPointer<QAbstractItemView> guarded = view;
    QTimer::singleShot(0, view, [guarded] {
        // The focus may have moved on before the timer fires, and the view may be gone.
        if (guarded && guarded->hasFocus())
            currentChanged(guarded, guarded->currentIndex());
    });
}
