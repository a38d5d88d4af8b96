#pragma once

#include <QPoint>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class PathSegment;
class QLineEdit;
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
// The design's PathBar1; its controls keep their design names as object names
// (Button1, Panel10, Label2..Label21, PathEdit, ListView1, PopupMenu2, N1, N2).
class PathBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SegmentCount = 20;

    // The drop list is a child of dropListHost (the main window), so it can
    // open over the controls below the bar.
    explicit PathBar(QWidget *dropListHost, QWidget *parent = nullptr);

    void showPathBar(const QString &path); // ShowPathBar

    // What a segment shows at its width: its text, or the text elided.
    QString shownText(int tag) const;
    QString levelText(int tag) const;
    QString shownPath() const;

    // Fills the drop list newest first and shows it with its top-left at
    // topLeft in the host's coordinates; no row is selected. readAs gives what a screen
    // reader reads for an entry.
    using ReadAs = std::function<QString(const QString &entry)>;
    void showDropList(const QStringList &historyOldestFirst, const QPoint &topLeft, const ReadAs &readAs = {});

    // The path as text: the segments give way to a field that takes a typed path, with Tab
    // completing folder names. Return hands the text on (pathEntered); Escape and leaving
    // the field give the segments back.
    void startEditing();
    void stopEditing();
    // The field opened with text in it, and Return: what a paste into it and Return would do.
    void enterText(const QString &text);
    bool isEditing() const;
    // Tells, under the field, why the text names nothing; the field stays for another try.
    void showEditMessage(const QString &message);
    QString editMessage() const { return m_editMessage; }
    // Where a relative path and "~" are read from while the field is open.
    void setFolders(const QString &home, const QString &shown);

signals:
    void segmentClicked(int tag);
    void dropListRequested();
    // The history position of the row clicked in the drop list.
    void historyEntryChosen(int position);
    void copyPathRequested();
    void pastePathRequested();
    // Return in the field: the text as typed (with the bar's escapes read back), or the real
    // path when it was left as it opened.
    void pathEntered(const QString &text);
    void editingCancelled();
    // The user changed the text in the field (typing, pasting, not Tab's completion).
    void pathEdited();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void highlightUpTo(int tag); // Label10MouseEnter
    void unhighlightUpTo(int tag); // Label10MouseLeave
    void chooseHistoryRowAt(const QPoint &viewportPos); // ListView1Click

private:
    // The segment with Tag k (Label2 has Tag 0).
    QLabel *segment(int tag) const;
    void showSegmentColours();
    // The segment Tab stops at; the arrows move it to the next one shown.
    void setKeyboardSegment(int tag);
    void moveKeyboardSegment(int from, int step);
    void hideDropList();
    void placeSegments();
    void enterEdited();
    void completeFolderName();
    void applyCompletion(const QString &typed, const QStringList &folderNames);

    QPushButton *m_historyButton = nullptr; // Button1, ".." opens the drop list
    QLineEdit *m_edit = nullptr; // PathEdit, the path as text
    QWidget *m_segmentPanel = nullptr; // Panel10, holds the segments
    QTreeWidget *m_dropList = nullptr; // ListView1, the history drop list
    QMenu *m_menu = nullptr; // PopupMenu2
    QAction *m_copyPathAction = nullptr; // N1 复制路径
    QAction *m_pastePathAction = nullptr; // N2 粘贴路径
    QList<PathSegment *> m_labels; // Label2..Label21, the segments by Tag
    std::vector<bool> m_hot; // the segments drawn red
    bool m_dropListByKeys = false; // the drop list was opened from the keyboard
    QStringList m_captions; // the segments' real texts, as the path has them
    QString m_editMessage;
    QString m_home;
    QString m_shownFolder;
    // Tab again after an ambiguous completion goes through the matches one by one.
    QStringList m_cycle;
    int m_cycleAt = -1;
    QString m_cycled;
    QString m_startText; // the path the field opened with, shown as it is shown
};
