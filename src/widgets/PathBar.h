#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QTreeWidget;

// The path bar row of the main window: the ".." button, twenty clickable
// segments of the shown folder, the history drop list and the bar's menu. It
// knows nothing of histories or the file list: it shows what it is given and
// tells what the user picked. The segments never ask the window for room: when
// the path is wider than the bar the widest segments give way first and show
// their names elided in the middle, while their text stays whole.
class PathBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SegmentCount = 20;

    // The drop list is a child of dropListHost (the main window), so it can
    // open over the controls below the bar.
    explicit PathBar(QWidget *dropListHost, QWidget *parent = nullptr);

    void ShowPathBar(const QString &path);

    // The segment with Tag k (Label2 has Tag 0).
    QLabel *segment(int tag) const;
    // What a segment shows at its width: its text, or the text elided.
    QString shownText(int tag) const;
    QString levelText(int tag) const;
    QString shownPath() const;

    // Fills the drop list newest first and shows it with its top-left at
    // topLeft in the host's coordinates; no row is selected.
    void showDropList(const QStringList &historyOldestFirst, const QPoint &topLeft);

    QPushButton *Button1 = nullptr;
    QWidget *Panel10 = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QMenu *PopupMenu2 = nullptr;
    QAction *N1 = nullptr;
    QAction *N2 = nullptr;

signals:
    void segmentClicked(int tag);
    void dropListRequested();
    // The history position of the row clicked in the drop list.
    void historyEntryChosen(int position);
    void copyPathRequested();
    void pastePathRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Label10MouseEnter(int tag);
    void Label10MouseLeave(int tag);
    void ListView1Click(const QPoint &viewportPos);
    void setSegmentColour(int tag, const QColor &colour);
    void placeSegments();

    QList<QLabel *> m_labels;
    QStringList m_captions; // the segments' real texts, as the path has them
};
