#pragma once

#include "core/search/NameSearchThread.h"
#include "core/search/TextSearchThread.h"
#include "core/system/VolumeList.h"
#include "vindle/ResultListModel.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QFileSystemWatcher;
class QTimer;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class TStatusBar;
class VolumeMonitor;

// vindle's search window (design TForm1 of unit searchmain, object "Form1"): the
// name search over Tarnwick's volume index, the text search below a folder, and
// the result list they share. Its controls carry their design names as object names.
class SearchWindow : public QMainWindow
{
    Q_OBJECT
public:
    using VolumeSource = std::function<std::vector<Volume>()>;

    // Without a source the volumes come from the mount table, refreshed when it changes.
    explicit SearchWindow(VolumeSource volumes = {}, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // The text search's folder chooser: a folder, or empty for a cancel. Tests script it.
    using FolderChooser = std::function<QString(QWidget *owner)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    // The command line's text: put into the name field (Edit1) and searched for on the ticked volumes.
    void searchNameFor(const QString &text);

public slots:
    // Fills the drive list anew, every row checked: at start, and whenever a volume
    // comes or goes (told by the window's own monitor, or by whoever gives the volumes).
    void FillDriveList();

signals:
    // The search the window shows has ended, done or stopped, and all it found is in the list.
    void searchEnded();
    // Results of the search the window shows were painted in the list (the benchmark times keystrokes by it).
    void resultsShown();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void checkAllDrives(); // CheckBox1Click
    void startNameSearch(); // Button1Click
    // 即时搜索: the name box or the case option changed, so the name search starts anew.
    void searchAsTyped();
    void storeInstantSearch();
    void stopNameSearch(); // Button4Click
    void startTextSearch(); // Button2Click
    void stopTextSearch(); // Button3Click
    void openSelectedResult(); // ListView1DblClick
    void openResultFolder(); // N1Click
    void cutSelectedResults(); // N3Click
    void copySelectedResults(); // N4Click
    void deleteSelectedResults(); // N5Click

private:
    void buildControls();
    void initialise(); // FormCreate
    void shutDown(); // FormClose
    void selectNameQuery(); // Edit1Click
    void selectTextQuery(); // Edit2Click
    enum class Replacing { ClearFirst, AsResultsCome };
    void runNameSearch(Replacing replacing);
    // Stops the name search and the text search, if running: at most one search runs.
    void stopSearches();
    // searchEnded once thread ends, unless another search has started since.
    void tellEndOf(QThread *thread);
    // Puts what the text search found and examined since the last take into the window.
    void takeTextResults();
    // The status line after a stop: the count of what the search found before it.
    void tellStopped(const QString &text);
    void clearResults();
    // The lowest selected row, -1 when none is.
    int firstSelectedRow() const;
    // The selected rows as ranges of rows, lowest first.
    std::vector<std::pair<int, int>> selectedRanges() const;
    // Copy (N4) or cut (N3) of the selected results, made on a worker.
    void putSelectionOnClipboard(bool cut);
    // act(path) on the window thread once the path was checked on a worker (see IndexedPathCheck).
    void actOnChecked(const QString &path, const QString &verb, std::function<void(const QString &)> act);
    void hintVisibleRows();
    void scheduleHint();
    void selectAllResults();
    // Reads the checked volumes' index files into memory on a worker, ahead of the next
    // search: at start, when the drive list changes and when an index file is replaced.
    void holdIndexes();

    QLineEdit *m_nameQuery = nullptr; // Edit1
    QCheckBox *m_caseSensitive = nullptr; // CheckBox4
    QCheckBox *m_instantSearch = nullptr; // 即时搜索 (no design name)
    QCheckBox *m_allDrives = nullptr; // CheckBox1
    QListWidget *m_drives = nullptr; // ListView2
    QPushButton *m_stopNameButton = nullptr; // Button4
    QPushButton *m_nameSearchButton = nullptr; // Button1
    QLineEdit *m_textQuery = nullptr; // Edit2
    QLineEdit *m_sizeLimit = nullptr; // Edit4
    QCheckBox *m_onlyExtensions = nullptr; // CheckBox2
    QLineEdit *m_extensions = nullptr; // Edit3
    QPushButton *m_stopTextButton = nullptr; // Button3
    QPushButton *m_textSearchButton = nullptr; // Button2
    QTableView *m_resultView = nullptr; // ListView1
    TStatusBar *m_status = nullptr; // StatusBar1
    QMenu *m_resultMenu = nullptr; // PopupMenu1

    qint64 sizelimit = 0;
    qsizetype resultcount = 0;
    VolumeSource m_volumes;
    VolumeMonitor *m_monitor = nullptr;
    QString m_indexFolder; // made private once, at start
    QFileSystemWatcher *m_indexWatch = nullptr;
    QTimer *m_holdTimer = nullptr;
    ResultListModel *m_results = nullptr;
    QPointer<NameSearchThread> m_nameThread;
    QPointer<TextSearchThread> m_textThread;
    std::shared_ptr<TextSearchOutbox> m_textOutbox;
    static constexpr qint64 kTextTakeEvery = 40; // ms
    QTimer *m_textTake = nullptr;
    QElapsedTimer m_lastTextTake;
    FolderChooser m_chooseFolder;
    quint64 m_searchSerial = 0; // counts started searches: only the last one's end is told
    quint64 m_clipboardPuts = 0; // counts puts: only the last one marks rows
    bool m_hintScheduled = false;
    bool m_showPending = false; // resultsShown is told after the list's next paint
    bool m_preparingDelete = false; // a delete's paths are being made
    bool m_closed = false;
    bool m_resultsFromIndex = true; // a text search's results come from a walk, not from an index
    // A search the window shows has started and neither ended nor been stopped.
    bool m_nameRunning = false;
    bool m_textRunning = false;
};
