#pragma once

#include "core/settings/QuickLaunchStore.h"

#include <QAbstractScrollArea>
#include <QIcon>
#include <functional>
#include <vector>

class QMimeData;

// The quick-launch bar: 42 x 42 buttons with 32 x 32 pictures, flowing left to
// right and wrapping, for files and folders dropped from the file list. A click
// opens the target, a right click removes the button at once, the hint is the
// full path. The keyboard walks the buttons with the arrows, Return opens one and
// Delete removes it after a question. The content and its files belong to a
// QuickLaunchStore.
class TButtonGroup : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int ButtonSize = 42;
    static constexpr int ImageSize = 32;

    explicit TButtonGroup(QWidget *parent = nullptr);

    const QuickLaunchStore &store() const { return m_store; }
    int count() const { return m_store.count(); }
    QString caption(int index) const;
    // The button's picture; null when it has none.
    QIcon icon(int index) const;

    // The button under a point of the viewport, or -1.
    int hitTest(const QPoint &position) const;
    QRect buttonRect(int index) const; // in viewport coordinates

    // A new button at the end with a fresh picture of path. Returns its index.
    int addPath(const QString &path);
    void removeAt(int index);
    // Asks whether to remove the button, as the Delete key does; true when it went.
    bool askToRemove(int index);
    // The button the keyboard is on, or -1.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // What a screen reader calls a button: the name of its file or folder.
    QString shownName(int index) const;

    // Opens the button's target: a folder (or a virtual folder) through the
    // folder handler, a file in its default application, the Open-With dialog
    // when the type has none. A target that no longer exists is left alone
    // without a message. What the target is, is asked on a worker (a stored path
    // may lie on a volume that went away); opened() follows once it is handled.
    void open(int index);

    QuickLaunchStore::LoadReport load(const QString &folder);
    QuickLaunchStore::SaveReport save(const QString &folder) const;

    // Which drags the bar takes; by default only those from a file list.
    using SourceFilter = std::function<bool(const QObject *source)>;
    void setSourceFilter(SourceFilter filter) { m_sourceFilter = std::move(filter); }
    static bool isFileListSource(const QObject *source);
    // The full path of the first item a file-list drag carries; empty when none.
    static QString firstDroppedPath(const QMimeData *mime);
    // What becomes of a URI list dragged in from another program (a drag of no widget of this
    // one); without a handler such drags are turned down.
    using OutsideDropHandler = std::function<void(const QByteArray &uriList)>;
    void setOutsideDropHandler(OutsideDropHandler handler) { m_outsideDrop = std::move(handler); }

    // Where a folder goes; by default the desktop's file browser (real folders only).
    using FolderHandler = std::function<void(const QString &path)>;
    void setFolderHandler(FolderHandler handler) { m_openFolder = std::move(handler); }

    // Where a file without an application goes; by default the Open-With dialog.
    using OpenWithHandler = std::function<void(const QString &path)>;
    void setOpenWithHandler(OpenWithHandler handler) { m_openWith = std::move(handler); }

    // A 32 x 32 picture of path from the icon theme, as PNG.
    static QByteArray pictureOf(const QString &path);

    QSize sizeHint() const override;

signals:
    void buttonClicked(int index);
    void itemsChanged();
    void currentChanged(int index);
    // A click's target was handed on, or found gone.
    void opened(const QString &target);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    enum class Found { Nothing, Folder, File };
    void openFound(const QString &target, Found found);

    int columns() const;
    void updateScrollBar();
    void changed();
    bool acceptDrag(QDropEvent *event) const;
    bool acceptsOutsideDrag(const QDropEvent *event) const;

    QuickLaunchStore m_store;
    std::vector<QIcon> m_pictures; // decoded icon list, same indexes as m_store.icons()
    SourceFilter m_sourceFilter;
    OutsideDropHandler m_outsideDrop;
    OpenWithHandler m_openWith;
    FolderHandler m_openFolder;
    int m_hovered = -1;
    int m_pressed = -1;
    int m_current = -1;
};
