/*
 * Shows a path as a row of up to twenty clickable segments, and the same path as an editable text
 * field in the same place. showPathBar stores the real captions, writes their readable form into
 * the labels and lets placeSegments set the widths; later requests for a level or the whole path
 * are answered from the stored captions, never from the label texts. One event filter serves the
 * panel, segments, field, history button and drop list, and turns mouse, keyboard and focus events
 * into the signals the bar emits. Tab completion reads folders on a worker thread and comes back
 * through applyCompletion, which drops the result if the field has changed since.
 */
#include "widgets/PathBar.h"
#include "core/system/PostedCall.h"
#include "widgets/Announcer.h"

#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/navigation/PathBarModel.h"
#include "core/navigation/UserHome.h"
#include "core/settings/ShareWidths.h"
#include "core/system/DirectoryReader.h"
#include "core/system/Workers.h"
#include "widgets/Accessibility.h"
#include "widgets/FixedColours.h"
#include "widgets/PathSegment.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>

namespace {

constexpr int BarHeight = 18;
const char TagProperty[] = "Tag";

int sumOf(const std::vector<int> &widths)
{
    int sum = 0;
    for (int w : widths)
        sum += w;
    return sum;
}

} // namespace

// Builds the children once; later calls only fill, show, hide or move them. The filters go on
// while later children are still missing, so eventFilter tests m_dropList before using it: it is
// the last child made.
PathBar::PathBar(QWidget *dropListHost, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PathBar"));
    setFixedHeight(BarHeight);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_historyButton = new QPushButton(QStringLiteral(".."), this);
    m_historyButton->setObjectName(QStringLiteral("Button1"));
    m_historyButton->setFixedSize(22, 16);
    m_historyButton->setFocusPolicy(Qt::TabFocus);
    m_historyButton->setAccessibleName(QStringLiteral("访问过的文件夹"));
    m_historyButton->installEventFilter(this);
    row->addWidget(m_historyButton, 0, Qt::AlignVCenter);
    connect(m_historyButton, &QPushButton::clicked, this, &PathBar::dropListRequested);

    m_segmentPanel = new QWidget(this);
    m_segmentPanel->setObjectName(QStringLiteral("Panel10"));
    m_segmentPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    // The bar takes what the row gives it and asks for nothing: the segments are
    // placed by hand (placeSegments), never by a layout that would widen the window.
    m_segmentPanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_segmentPanel->installEventFilter(this);
    row->addWidget(m_segmentPanel, 1);
    for (int tag = 0; tag < SegmentCount; ++tag) {
        auto *label = new PathSegment(m_segmentPanel);
        label->setObjectName(QStringLiteral("Label%1").arg(tag + 2));
        label->setProperty(TagProperty, tag);
        label->setCursor(Qt::PointingHandCursor);
        label->setVisible(false);
        // One segment at a time takes Tab; the arrows go on to the others.
        label->setFocusPolicy(Qt::NoFocus);
        label->installEventFilter(this);
        // Return, Space and a screen reader's press arrive through activated, while mouse clicks
        // are caught in eventFilter; both end in segmentClicked with the same tag.
        connect(label, &PathSegment::activated, this, [this, tag] { emit segmentClicked(tag); });
        // Labels are appended in tag order, so a label's index in m_labels is its tag. eventFilter
        // relies on this when it looks a label up with indexOf.
        m_labels.append(label);
    }
    m_hot.assign(SegmentCount, false);
    showSegmentColours();
    Accessibility::install();

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("PathEdit"));
    m_edit->setFixedHeight(BarHeight);
    m_edit->setFrame(false);
    m_edit->setAccessibleName(QStringLiteral("路径"));
    m_edit->setPlaceholderText(QStringLiteral("输入路径，按 Enter 打开，按 Tab 补全文件夹名，按 Esc 取消"));
    m_edit->hide();
    m_edit->installEventFilter(this);
    row->addWidget(m_edit, 1);
    connect(m_edit, &QLineEdit::returnPressed, this, &PathBar::enterEdited);
    // textEdited comes only from the user's changes, not from setText, so the completions written
    // by the bar itself do not end the cycle. This slot is connected before pathEdited is passed
    // on, so listeners to that signal find the old message already cleared.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_cycle.clear();
        if (!m_editMessage.isEmpty()) {
            m_editMessage.clear();
            QToolTip::hideText();
        }
    });
    connect(m_edit, &QLineEdit::textEdited, this, &PathBar::pathEdited);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PopupMenu2"));
    m_copyPathAction = m_menu->addAction(QStringLiteral("复制路径"));
    m_copyPathAction->setObjectName(QStringLiteral("N1"));
    m_pastePathAction = m_menu->addAction(QStringLiteral("粘贴路径"));
    m_pastePathAction->setObjectName(QStringLiteral("N2"));
    connect(m_copyPathAction, &QAction::triggered, this, &PathBar::copyPathRequested);
    connect(m_pastePathAction, &QAction::triggered, this, &PathBar::pastePathRequested);
    connect(m_segmentPanel, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_menu->popup(m_segmentPanel->mapToGlobal(pos)); });

    // Without a host the list becomes a child of the bar and is clipped to its 18 pixels of
    // height, so a real host is needed for the list to be seen whole.
    m_dropList = new QTreeWidget(dropListHost ? dropListHost : this);
    m_dropList->setObjectName(QStringLiteral("ListView1"));
    m_dropList->setAccessibleName(QStringLiteral("访问过的文件夹"));
    m_dropList->setFixedSize(310, 209);
    m_dropList->setColumnCount(1);
    m_dropList->setHeaderHidden(true);
    m_dropList->header()->setStretchLastSection(false);
    m_dropList->setColumnWidth(0, 275);
    m_dropList->setRootIsDecorated(false);
    m_dropList->setUniformRowHeights(true);
    m_dropList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_dropList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_dropList->setTextElideMode(Qt::ElideNone);
    m_dropList->hide();
    m_dropList->installEventFilter(this);
    m_dropList->viewport()->installEventFilter(this);
}

// Writes the captions into the labels, hides the unused ones, then moves the Tab stop and lays out
// the row. m_captions has to be set before the loop, because levelText reads it for each target.
// The loop indexes tags 0 to 19, so PathBarModel::segments must return at least twenty entries,
// with empty ones for unused levels.
void PathBar::showPathBar(const QString &path)
{
    const QStringList captions = PathBarModel::segments(path);
    m_captions = captions;
    // Read before any label is hidden: hiding the focused segment takes the focus away from it,
    // and then nothing would tell that the keyboard was on the bar.
    const bool hadFocus = m_segmentPanel->isAncestorOf(QApplication::focusWidget());
    int last = -1;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        PathSegment *label = m_labels[tag];
        // Shown readably; the segment still stands for the folder's real name. The first one's
        // indent is the bar's, not the name's.
        const QString &caption = captions[tag];
        label->setText(caption.startsWith(PathBarModel::Indent)
                ? PathBarModel::Indent + NameDisplay::shown(caption.mid(PathBarModel::Indent.size()))
                : NameDisplay::shown(caption));
        label->setTarget(
            captions[tag].isEmpty() ? QString() : NameDisplay::shown(PathParts::withoutFinalSlash(levelText(tag))));
        // An empty segment takes no room.
        label->setVisible(!captions[tag].isEmpty());
        if (!captions[tag].isEmpty())
            last = tag;
    }
    // Tab comes to the folder shown.
    setKeyboardSegment(last);
    if (hadFocus && last >= 0)
        m_labels[last]->setFocus(Qt::OtherFocusReason);
    placeSegments();
}

// Sets the geometry of all twenty labels, giving hidden ones a width of 0. It has to run after any
// change of captions or panel width, since no layout manages the labels.
void PathBar::placeSegments()
{
    std::vector<int> wanted;
    int last = -1;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        // isVisibleTo asks whether the label would show if the panel did, so the widths also come
        // out right while the panel is hidden behind the edit field.
        const bool shown = m_labels[tag]->isVisibleTo(m_segmentPanel);
        wanted.push_back(shown ? m_labels[tag]->sizeHint().width() : 0);
        if (shown)
            last = tag;
    }
    // The folder shown keeps up to a third of the bar; the levels above it share the rest.
    const int room = m_segmentPanel->width();
    // With a room of 300 and a last segment that wants 150, lastWidth is min(150, 100) = 100 and
    // the upper levels share 200. A lone first segment (last == 0) is not set apart and may use
    // the whole room.
    const int lastWidth = last > 0 ? std::min(wanted[size_t(last)], room / 3) : 0;
    if (last > 0)
        wanted[size_t(last)] = 0;
    std::vector<int> widths = shareWidths(wanted, room - lastWidth);
    // Room the upper levels leave over goes back to the last segment, up to its full text. If they
    // take 120 of the 200 above, it gets min(100 + 80, 150) = 150.
    if (last > 0)
        widths[size_t(last)]
            = std::min(lastWidth + std::max(0, room - lastWidth - sumOf(widths)), m_labels[last]->sizeHint().width());
    int x = 0;
    for (int tag = 0; tag < SegmentCount; ++tag) {
        m_labels[tag]->setGeometry(x, 0, widths[size_t(tag)], m_segmentPanel->height());
        x += widths[size_t(tag)];
    }
}

// Gives an empty string for a tag outside 0 to 19. The cast holds because m_labels contains
// nothing but PathSegment objects.
QString PathBar::shownText(int tag) const
{
    const auto *label = static_cast<const PathSegment *>(segment(tag));
    return label ? label->shownText() : QString();
}

// Makes one segment the Tab stop and takes all others out of the Tab order; a tag that matches
// none, such as -1, leaves the row without a stop.
void PathBar::setKeyboardSegment(int tag)
{
    for (int k = 0; k < SegmentCount; ++k)
        m_labels[k]->setFocusPolicy(k == tag ? Qt::TabFocus : Qt::NoFocus);
}

// Walks from the neighbour of from in steps of step until it meets a segment with text. Callers
// may start just outside the row: (-1, 1) finds the first shown segment and (20, -1) the last. If
// there is none in that direction, focus and Tab stop stay put. A step of 0 would loop forever on
// an empty segment.
void PathBar::moveKeyboardSegment(int from, int step)
{
    for (int k = from + step; k >= 0 && k < SegmentCount; k += step) {
        if (!m_labels[k]->text().isEmpty()) {
            setKeyboardSegment(k);
            m_labels[k]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

QLabel *PathBar::segment(int tag) const
{
    return tag >= 0 && tag < SegmentCount ? m_labels[tag] : nullptr;
}

// Works on a copy filled up to twenty entries, because m_captions is empty until the first
// showPathBar and the model is to get a full list in either case.
QString PathBar::levelText(int tag) const
{
    QStringList captions = m_captions;
    while (captions.size() < SegmentCount)
        captions.append(QString());
    return PathBarModel::levelText(captions, tag);
}

// Asks for the deepest level, tag 19, so it need not know which segment is the last one in use.
QString PathBar::shownPath() const
{
    return levelText(SegmentCount - 1);
}

// Rebuilds the list on each opening, in reverse order of the history. For three entries A, B, C
// the rows read C, B, A, so row r stands for history position rows - r - 1: row 0 is position 2.
// Both places that emit historyEntryChosen depend on this order.
void PathBar::showDropList(const QStringList &historyOldestFirst, const QPoint &topLeft, const ReadAs &readAs)
{
    m_dropList->clear();
    QList<QTreeWidgetItem *> rows;
    for (auto it = historyOldestFirst.crbegin(); it != historyOldestFirst.crend(); ++it) {
        auto *row = new QTreeWidgetItem(QStringList { NameDisplay::shown(*it) });
        // A virtual folder's identifier would be read out letter by letter.
        if (readAs)
            row->setData(0, Qt::AccessibleTextRole, NameDisplay::shown(readAs(*it)));
        rows.append(row);
    }
    m_dropList->addTopLevelItems(rows);
    m_dropList->clearSelection();
    // Without a current item, Return pressed before any arrow key finds no row and just closes the
    // list.
    m_dropList->setCurrentItem(nullptr);
    m_dropList->move(topLeft);
    m_dropList->show();
    // The list overlaps its siblings in the host, so it has to be lifted above them.
    m_dropList->raise();
    // Opened from the keyboard, the list takes it: the arrows choose, Return opens, Escape closes.
    if (m_dropListByKeys)
        m_dropList->setFocus(Qt::OtherFocusReason);
}

void PathBar::setFolders(const QString &home, const QString &shown)
{
    m_home = home;
    m_shownFolder = shown;
}

// Swaps the segments for the field. The opening text is kept in m_startText so that enterEdited
// can tell an untouched field from an edited one, and a cycle or message left from an earlier edit
// is dropped.
void PathBar::startEditing()
{
    m_startText = NameDisplay::shown(shownPath());
    m_edit->setText(m_startText);
    m_editMessage.clear();
    m_cycle.clear();
    m_segmentPanel->hide();
    m_edit->show();
    m_edit->selectAll();
    m_edit->setFocus(Qt::ShortcutFocusReason);
}

// An untouched field sends the stored real path instead of converting the shown text back, so a
// name whose readable form does not convert back exactly still opens the same folder.
void PathBar::enterEdited()
{
    // The field shows names as the bar does, and reads them back the same way: escapes
    // typed or completed, and names noted as GBK, name the folders that show so.
    emit pathEntered(m_edit->text() == m_startText ? shownPath() : NameDisplay::fromShown(m_edit->text()));
}

// startEditing comes first because it sets m_startText, which enterEdited compares with; it also
// overwrites the field, so the text has to be set after it.
void PathBar::enterText(const QString &text)
{
    startEditing();
    m_edit->setText(text);
    enterEdited();
}

// May be called when the field is already closed, and then does nothing. That matters because
// hiding the focused field causes a FocusOut, whose queued handler calls this again.
void PathBar::stopEditing()
{
    if (!isEditing())
        return;
    QToolTip::hideText();
    m_editMessage.clear();
    m_edit->hide();
    m_segmentPanel->show();
    placeSegments();
}

// Uses isVisibleTo, not isVisible, so the answer stays true while the window itself is hidden.
bool PathBar::isEditing() const
{
    return m_edit->isVisibleTo(this);
}

void PathBar::showEditMessage(const QString &message)
{
    m_editMessage = message;
    QToolTip::showText(m_edit->mapToGlobal(QPoint(0, m_edit->height())), message, m_edit);
    // A tool tip is not read out; the message is said.
    Announcer::tell(m_edit, message);
    // Taking the focus back keeps the field open: the queued check after a FocusOut closes it only
    // if the field is still without focus.
    m_edit->setFocus(Qt::OtherFocusReason);
}

// Either steps through the matches of an earlier Tab or starts a worker that looks up folder
// names. The cycle goes on only while the field still holds exactly the text the last Tab put
// there.
void PathBar::completeFolderName()
{
    const QString typed = m_edit->text();
    if (!m_cycle.isEmpty() && typed == m_cycled) {
        // Tab again: the next of the matches.
        m_cycleAt = (m_cycleAt + 1) % int(m_cycle.size());
        // The search starts at size - 2 to pass over the closing slash. For "/usr/lib/" (9
        // characters) it starts at 7 and finds the slash at 4, so head is "/usr/" and the next
        // match replaces "lib".
        const QString head = typed.left(typed.lastIndexOf(QLatin1Char('/'), typed.size() - 2) + 1);
        m_cycled = head + m_cycle[m_cycleAt] + QLatin1Char('/');
        m_edit->setText(m_cycled);
        return;
    }
    const qsizetype slash = typed.lastIndexOf(QLatin1Char('/'));
    // The folder is found ("~name" asks the user database) and read on a worker; the field
    // takes the completion if nothing was typed meanwhile.
    QPointer<PathBar> bar(this);
    // The worker gets copies of the text and folders, so it never reads the bar's members while
    // the user goes on typing. The bar is touched only in the posted call, which first checks that
    // it still exists.
    QThread *worker = QThread::create([bar, slash, typed, home = m_home, shown = m_shownFolder] {
        QStringList names;
        const auto post = [&] {
            postCall(qApp, [bar, typed, names] {
                if (bar)
                    bar->applyCompletion(typed, names);
            });
        };
        if (slash < 0 && typed.startsWith(QLatin1Char('~'))) {
            // "~" or "~name" alone: the home it names is the one match, completed with its "/".
            const QString folder = PathBarModel::resolveTyped(NameDisplay::fromShown(typed), home, shown, UserHome::of);
            if (folder.startsWith(QLatin1Char('/')) && DirectoryReader::isFolder(FileName::encode(folder)))
                names << typed;
            post();
            return;
        }
        // A name without a "/" is completed in the folder shown.
        const QString folder = slash < 0
            ? shown
            : PathBarModel::resolveTyped(NameDisplay::fromShown(typed.left(slash + 1)), home, shown, UserHome::of);
        // Only absolute folders are read. Otherwise the worker ends without posting, so the field
        // stays as it is and no beep is heard.
        if (!folder.startsWith(QLatin1Char('/')))
            return;
        std::vector<DirectoryEntry> entries;
        DirectoryReader::list(FileName::encode(folder), entries);
        const QByteArray prefix = PathParts::withFinalSlash(FileName::encode(folder));
        for (const DirectoryEntry &e : entries) {
            const QByteArray path = prefix + e.name;
            // A link is offered only if it leads to a folder, which takes a further look at its
            // path; plain files are left out.
            if (e.type == DirectoryEntry::Type::Folder
                || (e.type == DirectoryEntry::Type::FolderLink && DirectoryReader::isFolder(path)))
                names << FileName::decode(e.name);
        }
        post();
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

// Takes the worker's names and completes the field. A late result, for a field since closed or
// holding other text, is dropped without a sound; the beep is only for a current text that matches
// nothing.
void PathBar::applyCompletion(const QString &typed, const QStringList &folderNames)
{
    if (!isEditing() || m_edit->text() != typed)
        return;
    // Completed in the names as they are shown; the text is read back as typed.
    QStringList shownNames;
    for (const QString &n : folderNames)
        shownNames << NameDisplay::shown(n);
    QStringList matches;
    const QString completed = PathBarModel::completeTyped(typed, shownNames, &matches);
    if (matches.isEmpty()) {
        QApplication::beep();
        return;
    }
    m_edit->setText(completed);
    // Cycling starts only when a Tab adds nothing. If "/usr/li" is completed to "/usr/lib" for the
    // matches lib and lib64, that Tab just extends the text; the next one leaves it unchanged, so
    // the field shows "/usr/lib/", and one more shows "/usr/lib64/".
    if (matches.size() > 1 && completed == typed) {
        // Nothing more in common: each Tab from now on shows the next one.
        m_cycle = matches;
        m_cycleAt = 0;
        m_cycled = typed.left(typed.lastIndexOf(QLatin1Char('/')) + 1) + matches.front() + QLatin1Char('/');
        m_edit->setText(m_cycled);
    } else {
        m_cycle.clear();
    }
}

// Sorts events by the watched object and returns true only for keys handled in full here.
// Everything else is passed on, so the widgets keep their normal behaviour.
bool PathBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            // Returning true keeps Qt from using Tab to move the focus. Shift+Tab arrives as
            // another key, Key_Backtab, and still leaves the field.
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
                completeFolderName();
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                // The field is closed before the signal, so its receivers find the bar showing
                // segments again.
                stopEditing();
                emit editingCancelled();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A message box about the text takes the focus for a moment; the field stays then.
            // A rejected text does not hold the field: leaving it shows the folder shown again.
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // The check is queued so that it runs once the focus has settled; if the field has it
            // again by then, it stays open. Opening its context menu or switching windows does not
            // start the check at all.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        if (!m_edit->hasFocus())
                            stopEditing();
                    },
                    Qt::QueuedConnection);
        }
        return false;
    }
    if (watched == m_segmentPanel) {
        if (event->type() == QEvent::Resize)
            placeSegments();
        // A click beside the segments opens the path as text.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // A release that a segment leaves unhandled travels up to the panel as well, so the
            // point is tested: only the free area opens the field.
            QWidget *under = m_segmentPanel->childAt(at);
            if (!under || !under->isVisible())
                startEditing();
        }
        return false;
    }
    if (m_dropList && watched == m_dropList) {
        if (event->type() == QEvent::Enter) {
            m_dropList->setFocus(Qt::MouseFocusReason);
        } else if (event->type() == QEvent::Leave) {
            if (!m_dropListByKeys)
                m_dropList->hide();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
                QTreeWidgetItem *item = m_dropList->currentItem();
                const int rows = m_dropList->topLevelItemCount();
                // The row is worked out before the list is hidden and the signal sent, since a
                // receiver may fill the list again and so delete the item.
                const int row = item ? m_dropList->indexOfTopLevelItem(item) : -1;
                hideDropList();
                if (row >= 0)
                    emit historyEntryChosen(rows - row - 1);
                return true;
            }
            if (key == Qt::Key_Escape) {
                hideDropList();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
            // Tab or a click elsewhere leaves the list: it goes, as it does when the pointer leaves.
            m_dropList->hide();
        }
        return false;
    }
    // Mouse events of an item view go to its viewport, not to the view itself, hence the second
    // filter for clicks.
    if (m_dropList && watched == m_dropList->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::LeftButton)
                chooseHistoryRowAt(mouse->position().toPoint());
        }
        return false;
    }

    if (watched == m_historyButton) {
        // The keyboard's way to the list: it opens with the focus in it.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down) {
                // Set before the signal, because showDropList reads it to decide whether to take
                // the focus. Consuming the key keeps the button from also reporting a click and
                // asking for the list twice.
                m_dropListByKeys = true;
                emit dropListRequested();
                return true;
            }
        }
        return false;
    }

    auto *label = qobject_cast<PathSegment *>(watched);
    const int tag = label ? m_labels.indexOf(label) : -1;
    if (tag < 0)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::FocusIn:
        highlightUpTo(tag);
        break;
    case QEvent::Leave:
    case QEvent::FocusOut:
        // Clears the red from 0 to tag, then the loop below restores what another segment still
        // needs. If the pointer leaves segment 5 while 2 has the focus, 0 to 5 go dark and 0 to 2
        // turn red again.
        unhighlightUpTo(tag);
        // The pointer and the keyboard may both be on the bar: each keeps its own red.
        for (int k = 0; k < SegmentCount; ++k) {
            if (k != tag && (m_labels[k]->hasFocus() || m_labels[k]->underMouse()))
                highlightUpTo(k);
        }
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home || key == Qt::Key_End) {
            if (key == Qt::Key_Home)
                moveKeyboardSegment(-1, 1);
            else if (key == Qt::Key_End)
                moveKeyboardSegment(SegmentCount, -1);
            else
                moveKeyboardSegment(tag, key == Qt::Key_Left ? -1 : 1);
            return true;
        }
        break;
    }
    // The release must lie inside the label: pressing on a segment and dragging off it before
    // letting go does not open its folder.
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
            && label->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            emit segmentClicked(tag);
        break;
    default:
        break;
    }
    return false;
}

void PathBar::highlightUpTo(int tag)
{
    if (m_labels[tag]->text().isEmpty())
        return;
    for (int k = 0; k <= tag; ++k)
        m_hot[size_t(k)] = true;
    showSegmentColours();
}

void PathBar::unhighlightUpTo(int tag)
{
    for (int k = 0; k <= tag; ++k)
        m_hot[size_t(k)] = false;
    showSegmentColours();
}

// The position is in viewport coordinates, as itemAt expects. A click below the last row gives no
// item and only closes the list.
void PathBar::chooseHistoryRowAt(const QPoint &viewportPos)
{
    const int rows = m_dropList->topLevelItemCount();
    QTreeWidgetItem *item = m_dropList->itemAt(viewportPos);
    const int row = item ? m_dropList->indexOfTopLevelItem(item) : -1;
    hideDropList();
    if (row >= 0)
        emit historyEntryChosen(rows - row - 1);
}

// Repaints all labels from m_hot, changing just the text colour in each label's own palette. Any
// change to m_hot has to be followed by this call to become visible.
void PathBar::showSegmentColours()
{
    // Black at rest and red up to the segment pointed at; on a dark palette their readable kin.
    const QColor rest = FixedColours::text(Qt::black, palette());
    const QColor hot = FixedColours::text(Qt::red, palette());
    for (int tag = 0; tag < SegmentCount; ++tag) {
        QLabel *label = m_labels[tag];
        QPalette shown = label->palette();
        shown.setColor(QPalette::WindowText, m_hot[size_t(tag)] ? hot : rest);
        label->setPalette(shown);
    }
}

// Closes the list after a choice or Escape. If the keyboard opened it, the focus returns to the
// history button and the flag is reset, so that a later opening by mouse does not take the focus.
void PathBar::hideDropList()
{
    m_dropList->hide();
    if (m_dropListByKeys) {
        m_dropListByKeys = false;
        m_historyButton->setFocus(Qt::OtherFocusReason);
    }
}

// The labels carry colours worked out from the bar's palette, so a switch between light and dark
// has to compute them anew.
void PathBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showSegmentColours();
}
