/*
 * Shows a scrolling, wrapping grid of picture buttons backed by a QuickLaunchStore, and turns
 * mouse, keyboard and drag input into clicks, removals and new buttons. Painting, hints and hit
 * testing share one geometry, derived from the viewport width and the scroll bar, so no button
 * positions are stored. Adding, removing and loading end in changed(), which resets the pointer
 * state and the scroll range before itemsChanged() goes out. A click or Return only emits
 * buttonClicked(); open() is a separate call that checks the target on a worker thread and
 * continues in openFound(). Captions come from the store, while the decoded pictures are kept
 * beside it in m_pictures.
 */
#include "widgets/TButtonGroup.h"
#include "core/system/PostedCall.h"

#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/DirectoryReader.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"
#include "core/system/Workers.h"
#include "widgets/Accessibility.h"
#include "widgets/FileIcons.h"
#include "widgets/OpenWithDialog.h"
#include "widgets/TShellListView.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QThread>
#include <QToolTip>
#include <algorithm>
#include <memory>

namespace {

// Takes the first name the current theme really has, so callers list names in order of preference;
// the style's own icon covers a theme with none of them.
QIcon themeIcon(std::initializer_list<QString> names, QStyle::StandardPixmap fallback)
{
    for (const QString &name : names) {
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return QApplication::style()->standardIcon(fallback);
}

QIcon iconOf(const QString &path)
{
    if (ClassIds::isVirtual(path)) {
        // Both sides are upper-cased, so an identifier matches whatever the case of its letters.
        const QString id = path.toUpper();
        if (id == ClassIds::Computer.toUpper())
            return themeIcon({ QStringLiteral("computer") }, QStyle::SP_ComputerIcon);
        if (id == ClassIds::RecycleBin.toUpper())
            return themeIcon({ QStringLiteral("user-trash") }, QStyle::SP_TrashIcon);
        if (id == ClassIds::Network.toUpper())
            return themeIcon(
                { QStringLiteral("network-workgroup"), QStringLiteral("network-server") }, QStyle::SP_DriveNetIcon);
        if (id == ClassIds::Desktop.toUpper())
            return themeIcon({ QStringLiteral("user-desktop") }, QStyle::SP_DesktopIcon);
        // A virtual item other than the four above still gets a picture, that of a plain folder.
        return themeIcon({ QStringLiteral("folder") }, QStyle::SP_DirIcon);
    }
    // As the file list draws it: by the name's own bytes, its content never read (a pipe would block).
    const bool folder = DirectoryReader::isFolder(FileName::encode(path));
    return FileIcons::forName(FileTypes::iconName(PathParts::nameOf(path), folder), folder);
}

} // namespace

TButtonGroup::TButtonGroup(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("ButtonGroup1"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // One step of the scroll bar moves the view by exactly one row.
    verticalScrollBar()->setSingleStep(ButtonSize);
    // Without tracking, moves would arrive only while a mouse button is held, and the panel under
    // the pointer would not follow it.
    viewport()->setMouseTracking(true);
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Set here so that file-list drags work without any setup; setSourceFilter() replaces it.
    setSourceFilter(&TButtonGroup::isFileListSource);
    Accessibility::install();
}

// An index out of range gives an empty string, which open() takes as nothing to do.
QString TButtonGroup::caption(int index) const
{
    return index >= 0 && index < count() ? m_store.items()[size_t(index)].caption : QString();
}

QIcon TButtonGroup::icon(int index) const
{
    if (index < 0 || index >= count())
        return {};
    // The picture is found through the item's imageIndex, not through the button's position, so
    // the two numbers may differ. An imageIndex outside m_pictures gives a null icon, which
    // paintEvent() skips.
    const int image = m_store.items()[size_t(index)].imageIndex;
    return image >= 0 && image < int(m_pictures.size()) ? m_pictures[size_t(image)] : QIcon();
}

int TButtonGroup::columns() const
{
    // At least one column, even in a viewport narrower than a button: buttonRect(), hitTest() and
    // updateScrollBar() divide by this. A width of 100 gives 100 / 42 = 2 columns.
    return std::max(1, viewport()->width() / ButtonSize);
}

QRect TButtonGroup::buttonRect(int index) const
{
    const int cols = columns();
    // With 2 columns, index 5 is column 1 of row 2: x = 42 and y = 84, less the scroll offset. The
    // result may lie outside the viewport.
    return QRect((index % cols) * ButtonSize, (index / cols) * ButtonSize - verticalScrollBar()->value(), ButtonSize,
        ButtonSize);
}

int TButtonGroup::hitTest(const QPoint &position) const
{
    // Integer division rounds towards zero, so x = -5 would otherwise count as column 0.
    if (position.x() < 0 || position.y() < 0)
        return -1;
    const int col = position.x() / ButtonSize;
    // The strip right of the last full column belongs to no button. In a viewport 100 wide, x = 90
    // gives column 2 of 2; without this test it would hit the first button of the next row.
    if (col >= columns())
        return -1;
    const int row = (position.y() + verticalScrollBar()->value()) / ButtonSize;
    const int index = row * columns() + col;
    return index < count() ? index : -1;
}

QByteArray TButtonGroup::pictureOf(const QString &path)
{
    // The ratio 1.0 asks for real 32-pixel pictures whatever the screen's scaling, since the
    // result is stored.
    const QPixmap pixmap = iconOf(path).pixmap(QSize(ImageSize, ImageSize), 1.0);
    // Every picture is stored at the list's size, smaller theme images centred.
    QImage image(ImageSize, ImageSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before a smaller picture is drawn on
    // it. When there is no pixmap, the result is a fully transparent picture.
    image.fill(Qt::transparent);
    if (!pixmap.isNull()) {
        QPainter painter(&image);
        // Only larger pictures are scaled: 48 x 24 becomes 32 x 16 and is drawn at (0, 8), while
        // 22 x 22 keeps its size and is drawn at (5, 5).
        const QPixmap scaled = pixmap.width() > ImageSize || pixmap.height() > ImageSize
            ? pixmap.scaled(ImageSize, ImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : pixmap;
        painter.drawPixmap((ImageSize - scaled.width()) / 2, (ImageSize - scaled.height()) / 2, scaled);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

int TButtonGroup::addPath(const QString &path)
{
    const QByteArray png = pictureOf(path);
    QPixmap pixmap;
    pixmap.loadFromData(png, "PNG");
    // A null icon is pushed when decoding fails, so that m_pictures gains one entry for each
    // appended picture and the image indexes stay in step.
    m_pictures.push_back(pixmap.isNull() ? QIcon() : QIcon(pixmap));
    const int index = m_store.append(path, png);
    changed();
    return index;
}

void TButtonGroup::removeAt(int index)
{
    // m_pictures is left as it is, because icon() looks pictures up by image index. Listeners hear
    // nothing when the store removed nothing.
    if (m_store.removeAt(index))
        changed();
}

bool TButtonGroup::askToRemove(int index)
{
    // A removal queued by the accessibility code can run after the list has shrunk, so the index
    // is checked before the user is asked.
    if (index < 0 || index >= count())
        return false;
    const auto answer = UserPrompts::instance().ask(
        QStringLiteral("要从快速启动栏移除“%1”吗？\n%2").arg(shownName(index), NameDisplay::shown(caption(index))),
        QStringLiteral("快速启动栏"), UserPrompts::Buttons::YesNo, UserPrompts::Icon::Question);
    if (answer != UserPrompts::Answer::Yes)
        return false;
    removeAt(index);
    return true;
}

QString TButtonGroup::shownName(int index) const
{
    const QString path = caption(index);
    if (ClassIds::isVirtual(path)) {
        // The identifier means nothing to a reader, so the item is built just to ask its name; if
        // that fails, the identifier itself is returned.
        QString error;
        std::unique_ptr<TShellFolder> item(MakeRootItem(path, &error));
        return item ? item->ShownName() : path;
    }
    // Skipping empty parts lets a trailing slash pass: "/srv/docs/" gives "docs". For "/" nothing
    // is left, and the path itself is shown.
    const QString name = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    return NameDisplay::shown(name.isEmpty() ? path : name);
}

void TButtonGroup::setCurrentIndex(int index)
{
    // Callers may pass any number, as the arrow keys do, and it is brought into range. The empty
    // bar is handled apart because std::clamp needs a lower bound no greater than the upper one.
    index = count() == 0 ? -1 : std::clamp(index, 0, count() - 1);
    if (index == m_current)
        return;
    m_current = index;
    if (index >= 0) {
        const QRect rect = buttonRect(index);
        // Scrolls just far enough to show the whole button. With a viewport 100 high and a button
        // from 84 to 125, the value grows by 125 - 100 + 1 = 26 and the button then ends at 99,
        // the last visible row of pixels.
        if (rect.top() < 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.top());
        else if (rect.bottom() >= viewport()->height())
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rect.bottom() - viewport()->height() + 1);
    }
    viewport()->update();
    emit currentChanged(index);
}

void TButtonGroup::open(int index)
{
    const QString target = caption(index);
    if (target.isEmpty())
        return;
    // A virtual folder has no place on disk to check, so it skips the worker and is handled before
    // open() returns.
    if (ClassIds::isVirtual(target)) {
        openFound(target, Found::Folder);
        return;
    }
    // The bar may be destroyed while the check runs; the guarded pointer is tested in the posted
    // call before it is used.
    QPointer<TButtonGroup> bar(this);
    QThread *worker = QThread::create([bar, target] {
        const QByteArray native = FileName::encode(target);
        const DirectoryReader::EntryStat st
            = DirectoryReader::statAt(DirectoryReader::kWorkingFolder, native.constData(), true);
        // Whatever is neither missing nor a folder is treated as a file and goes to its
        // application.
        const Found found = st.kind == DirectoryReader::EntryStat::Kind::Missing ? Found::Nothing
            : st.kind == DirectoryReader::EntryStat::Kind::Folder                ? Found::Folder
                                                                                 : Found::File;
        postCall(qApp, [bar, target, found] {
            if (bar)
                bar->openFound(target, found);
        });
    });
    worker->setObjectName(QStringLiteral("LaunchTargetCheck"));
    // The thread object has no parent and deletes itself through its finished signal.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

void TButtonGroup::openFound(const QString &target, Found found)
{
    const bool virtualFolder = ClassIds::isVirtual(target);
    Launcher::Result result = Launcher::Result::Started;
    // The folder handler comes first and takes real and virtual folders alike. Without it, a real
    // folder goes to the launcher, and a virtual one is passed to nobody, with result staying
    // Started.
    if (m_openFolder && found == Found::Folder)
        m_openFolder(target);
    else if (found == Found::Folder && !virtualFolder)
        result = Launcher::instance().openFolder(target);
    else if (found == Found::File)
        result = Launcher::instance().openFile(target);
    // Moved or deleted: nothing else would tell the user (no shell answers an empty target
    // here), so the bar does; the button stays until the user removes it.
    if (found == Found::Nothing && !virtualFolder)
        UserPrompts::instance().askLater(
            QStringLiteral("找不到“%1”，它可能已被移动、重命名或删除。\n右击这个按钮可以把它从快速启动栏移除。")
                .arg(NameDisplay::shown(target)),
            QStringLiteral("快速启动栏"), UserPrompts::Buttons::Ok, UserPrompts::Icon::Warning,
            [](UserPrompts::Answer) {}, window());
    // Only the launcher can set this result; a folder given to the handler or a missing target
    // leaves it at Started.
    if (result == Launcher::Result::NoApplication) {
        if (m_openWith)
            m_openWith(target);
        else
            OpenWithDialog::showFor(target, window());
    }
    emit opened(target);
}

QuickLaunchStore::LoadReport TButtonGroup::load(const QString &folder)
{
    const QuickLaunchStore::LoadReport report = m_store.tryLoad(folder);
    // Rebuilt from the store's icon list in the same order. An empty or undecodable entry still
    // takes a place as a null icon, or the later image indexes would point at the wrong pictures.
    m_pictures.clear();
    for (const QByteArray &png : m_store.icons()) {
        QPixmap pixmap;
        m_pictures.push_back(!png.isEmpty() && pixmap.loadFromData(png, "PNG") ? QIcon(pixmap) : QIcon());
    }
    changed();
    return report;
}

QuickLaunchStore::SaveReport TButtonGroup::save(const QString &folder) const
{
    return m_store.trySave(folder);
}

// A null source, as in a drag from another program, ends the loop at once and gives false.
bool TButtonGroup::isFileListSource(const QObject *source)
{
    // The drag starts in the list's inner view, so its owners are searched.
    for (const QObject *object = source; object; object = object->parent()) {
        if (qobject_cast<const TShellListView *>(object))
            return true;
    }
    return false;
}

QString TButtonGroup::firstDroppedPath(const QMimeData *mime)
{
    if (!mime)
        return {};
    // The text holds every dragged path in selection order as the list shows it, virtual
    // items included; the URLs only the real ones, but exact.
    const QString firstLine = NameDisplay::fromShown(mime->text().section(QLatin1Char('\n'), 0, 0));
    // Virtual items appear only in the text, so it is tried first; for a real path the first URL
    // that converts wins.
    if (ClassIds::isVirtual(firstLine))
        return firstLine;
    // The URL carries the name's bytes; its local-file form would have replaced those that are not UTF-8.
    for (const QUrl &url : mime->urls()) {
        if (const QString path = ClipboardFiles::pathOfUri(url.toEncoded()); !path.isEmpty())
            return PathParts::cleaned(path);
    }
    return {};
}

QSize TButtonGroup::sizeHint() const
{
    // Room for two columns and four rows: 100 / 42 = 2 and 4 * 42 = 168.
    return QSize(100, 4 * ButtonSize);
}

// Runs after the store has changed. The hovered and pressed indexes may now mean other buttons, so
// both are dropped and a press under way ends without a click. The current index is kept unless it
// lies past the end; for an empty bar it becomes -1.
void TButtonGroup::changed()
{
    m_hovered = -1;
    m_pressed = -1;
    if (m_current >= count())
        m_current = count() - 1;
    updateScrollBar();
    viewport()->update();
    emit itemsChanged();
}

void TButtonGroup::updateScrollBar()
{
    // Rounds up to whole rows: 5 buttons in 2 columns make 3 rows, 126 high, so a viewport 100
    // high can scroll from 0 to 26.
    const int rows = (count() + columns() - 1) / columns();
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, rows * ButtonSize - viewport()->height()));
}

void TButtonGroup::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const QRect visible = viewport()->rect();
    for (int i = 0; i < count(); ++i) {
        const QRect rect = buttonRect(i);
        if (!rect.intersects(visible))
            continue;
        // Flat buttons: a panel only under the pointer, while pressed, or where the keyboard is.
        const bool focused = hasFocus() && i == m_current;
        if (i == m_hovered || i == m_pressed || focused) {
            QStyleOptionToolButton option;
            option.initFrom(viewport());
            option.rect = rect;
            // Sunken only while the pointer is still on the pressed button; moving off it raises
            // the button again, showing that a release there will not click.
            option.state |= QStyle::State_AutoRaise | QStyle::State_MouseOver
                | (i == m_pressed && i == m_hovered ? QStyle::State_Sunken : QStyle::State_Raised);
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, viewport());
        }
        if (focused) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect.adjusted(2, 2, -2, -2);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
        }
        const QIcon picture = icon(i);
        if (!picture.isNull()) {
            const QRect image(
                rect.x() + (ButtonSize - ImageSize) / 2, rect.y() + (ButtonSize - ImageSize) / 2, ImageSize, ImageSize);
            picture.paint(&painter, image);
        }
    }
}

void TButtonGroup::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The column count depends on the width, so a resize can change the number of rows and with it
    // the scroll range.
    updateScrollBar();
}

void TButtonGroup::scrollContentsBy(int, int)
{
    // The buttons are painted, not child widgets, and buttonRect() already includes the new
    // offset, so a repaint is all a scroll needs.
    viewport()->update();
}

void TButtonGroup::mousePressEvent(QMouseEvent *event)
{
    const int index = hitTest(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        // The removal happens on the press, without a question. It goes through changed(), which
        // also cancels a left press in progress.
        if (index >= 0)
            removeAt(index);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // Only remembered here; the click comes with the release. A press beside the buttons
        // stores -1, which can never become a click.
        m_pressed = index;
        viewport()->update();
    }
}

void TButtonGroup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = m_pressed;
    // Cleared before the signal, so that a handler that changes the bar or opens a dialog does not
    // find a button still pressed.
    m_pressed = -1;
    viewport()->update();
    // Press and release must hit the same button, so dragging off a button before letting go
    // cancels the click.
    if (pressed >= 0 && pressed == hitTest(event->position().toPoint()))
        emit buttonClicked(pressed);
}

void TButtonGroup::mouseMoveEvent(QMouseEvent *event)
{
    const int index = hitTest(event->position().toPoint());
    if (index != m_hovered) {
        m_hovered = index;
        viewport()->update();
    }
}

void TButtonGroup::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    m_hovered = -1;
    viewport()->update();
}

bool TButtonGroup::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = hitTest(help->pos());
        if (index >= 0)
            QToolTip::showText(help->globalPos(), NameDisplay::shown(caption(index)), viewport(), buttonRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    // When the pointer goes from the buttons onto the scroll bar, it leaves the viewport but not
    // this widget, so leaveEvent() alone would keep the old button highlighted.
    if (event->type() == QEvent::Leave) {
        m_hovered = -1;
        viewport()->update();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TButtonGroup::keyPressEvent(QKeyEvent *event)
{
    // With no buttons the keys go to the base class, and the cases below can rely on a valid index
    // existing.
    if (count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // With no current button the keys count from the first one.
    const int current = std::max(0, m_current);
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(current - 1);
        break;
    case Qt::Key_Right:
        setCurrentIndex(current + 1);
        break;
    case Qt::Key_Up:
        setCurrentIndex(current - columns());
        break;
    case Qt::Key_Down:
        // A step past either end is clamped by setCurrentIndex(): with 5 buttons in 2 columns,
        // Down from index 3 asks for 5 and lands on 4.
        setCurrentIndex(current + columns());
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(count() - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Makes m_current a valid index first, as it may still be -1 here.
        setCurrentIndex(current);
        emit buttonClicked(m_current);
        break;
    case Qt::Key_Delete:
        setCurrentIndex(current);
        askToRemove(m_current);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void TButtonGroup::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Gives the keyboard a starting point on first focus; afterwards the bar returns to the button
    // it was on.
    if (m_current < 0 && count() > 0)
        setCurrentIndex(0);
    viewport()->update();
}

void TButtonGroup::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// A null source means the drag comes from another program. It is taken only if a handler is set
// and the data has a URI list.
bool TButtonGroup::acceptsOutsideDrag(const QDropEvent *event) const
{
    return m_outsideDrop && !event->source() && event->mimeData()
        && event->mimeData()->hasFormat(QStringLiteral("text/uri-list"));
}

// Shared by enter, move and drop, so all three give the same answer. It also sets the drop action;
// the callers then use accept(), because acceptProposedAction() would put the source's proposal
// back.
bool TButtonGroup::acceptDrag(QDropEvent *event) const
{
    if (acceptsOutsideDrag(event)) {
        // Copy leaves the other program's files with it, whatever action it proposed.
        event->setDropAction(Qt::CopyAction);
        return true;
    }
    if (!m_sourceFilter || !m_sourceFilter(event->source()) || firstDroppedPath(event->mimeData()).isEmpty())
        return false;
    // Never answer Move: the source would take it as leave to remove its files.
    event->setDropAction(event->possibleActions() & Qt::LinkAction ? Qt::LinkAction : Qt::CopyAction);
    return true;
}

void TButtonGroup::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptDrag(event))
        event->accept();
    else
        event->ignore();
}

void TButtonGroup::dragMoveEvent(QDragMoveEvent *event)
{
    if (acceptDrag(event))
        event->accept();
    else
        event->ignore();
}

void TButtonGroup::dropEvent(QDropEvent *event)
{
    if (!acceptDrag(event)) {
        event->ignore();
        return;
    }
    if (acceptsOutsideDrag(event)) {
        // Read while the drag lasts; whatever the handler asks waits for its end.
        const QByteArray uriList = event->mimeData()->data(QStringLiteral("text/uri-list"));
        event->accept();
        // Handler and list are captured by value, since the event is gone by the time the queued
        // call runs. With the bar as context, the call is dropped if the bar is destroyed first.
        QMetaObject::invokeMethod(
            this, [handler = m_outsideDrop, uriList] { handler(uriList); }, Qt::QueuedConnection);
        return;
    }
    // Only the first item of a file-list drag becomes a button; acceptDrag() has already made sure
    // its path is not empty.
    addPath(firstDroppedPath(event->mimeData()));
    event->accept();
}
