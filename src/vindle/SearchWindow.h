#pragma once

#include "core/search/TextSearchThread.h"
#include "core/search/NameSearchThread.h"
#include "core/system/VolumeList.h"
#include "vindle/ResultListModel.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTableView;
class TStatusBar;
class VolumeMonitor;

// vindle's search window: the name search over Tarnwick's volume index, the
// text search below a folder, and the result list they share.
class SearchWindow : public QMainWindow
{
    Q_OBJECT
public:
    using VolumeSource = std::function<std::vector<Volume>()>;

    // Without a source the volumes come from the mount table, refreshed when it changes.
    explicit SearchWindow(VolumeSource volumes = {}, QWidget *parent = nullptr);
    ~SearchWindow() override;

    // Controls, named as in the window's layout.
    QWidget *Panel1 = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label2 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QListWidget *ListView2 = nullptr;
    QPushButton *Button4 = nullptr;
    QPushButton *Button1 = nullptr;
    QGroupBox *GroupBox2 = nullptr;
    QLineEdit *Edit2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLineEdit *Edit4 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QLineEdit *Edit3 = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button2 = nullptr;
    QTableView *ListView1 = nullptr;
    TStatusBar *StatusBar1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *N1 = nullptr;
    QAction *N3 = nullptr;
    QAction *N4 = nullptr;
    QAction *N5 = nullptr;

    ResultListModel *results() const { return m_results; }
    // The mount point of each row of the drive list.
    QStringList driveMountPoints() const;
    // What a row of the drive list shows at its width.
    QString shownDriveCaption(int row) const;
    bool nameSearchRunning() const;
    NameSearchThread *nameThread() const { return m_nameThread; }
    bool textSearchRunning() const;
    // Paths of the selected results, lowest row first.
    QStringList selectedPaths() const;

    // For the text search: the shared result list and status line.
    void addResult(const QString &filename, const QString &location);
    void clearResults();
    void setStatusText(int panel, const QString &text);
    // Stops the name search and the text search, if running: at most one search runs.
    void stopSearches();

    // The text search's folder chooser: a folder, or empty for a cancel. Tests script it.
    using FolderChooser = std::function<QString(QWidget *owner)>;
    void setFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }

    qint64 sizelimit = 0;
    qsizetype resultcount = 0;
    // The running text search; the text search's start sets it.
    QPointer<TextSearchThread> m_textThread;

public slots:
    void FillDriveList();
    void CheckBox1Click();
    void Button1Click();
    void Button4Click();
    void Button2Click();
    void Button3Click();
    void ListView1DblClick();
    void N1Click();
    void N3Click();
    void N4Click();
    void N5Click();
    void Edit1Click();
    void Edit2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    void hintVisibleRows();
    void scheduleHint();
    void selectAllResults();

    VolumeSource m_volumes;
    VolumeMonitor *m_monitor = nullptr;
    ResultListModel *m_results = nullptr;
    QPointer<NameSearchThread> m_nameThread;
    FolderChooser m_chooseFolder;
    bool m_hintScheduled = false;
    bool m_closed = false;
};
