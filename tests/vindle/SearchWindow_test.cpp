#include "core/system/Workers.h"
#include "vindle/SearchWindow.h"

#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/ClipboardStore.h"
#include "core/fileops/FileOperationPrompts.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexWriter.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "vindle/DriveRowDelegate.h"
#include "widgets/TStatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// GoogleTest finds this through the namespace of QString, the global one, so it has to stand
// outside the unnamed namespace below. With it, a failed comparison prints readable text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Type and name must both match, at any depth below the window. Menus and actions are found the
// same way, as they are QObject children too. A missing control is reported by name before null is
// returned.
template <typename T> T *control(const QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

ResultListModel *model(const SearchWindow &form)
{
    return qobject_cast<ResultListModel *>(control<QTableView>(form, "ListView1")->model());
}

// Only the mount point and the label are filled in; the other members keep what Volume gives them.
Volume volume(const QString &mountPoint, const QString &label)
{
    Volume v;
    v.mountPoint = mountPoint;
    v.label = label;
    return v;
}

using Rows = std::vector<std::pair<QString, QString>>; // location, filename

// Shared ground for the window's tests. m_volumes may be changed before makeForm() or before a
// refill, because the window's callback returns the list as it is at the moment of the call. The
// windows are locals of the test bodies, so the members here outlive them.
class Vindle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The paths are set before any window exists, so no window of a test reads or writes the
        // user's own settings or index.
        AppPaths::setSettingsFolderOverride(m_tree.folder("settings"));
        AppPaths::setIndexFolderOverride(m_tree.folder("index"));
        m_volumes = { volume("/", ""), volume("/media/USB", "DATA") };
        // Each index line is a folder's path, then "//", then the names in it, each ended by "/".
        // The root's path is empty, so its line begins with "//". A folder is found by the last
        // part of its own line's path: "/WINDOWS/system32//..." yields system32 in "/WINDOWS/".
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(AppPaths::indexFolder(), "/"),
            "//boot.ini/desktop.INI/aa.aa/\n/Ini//x.txt/\n/WINDOWS//notepad.exe/\n"
            "/WINDOWS/system32//system32.dll/\n"));
        // The second volume has its own file, and its lines carry the full path with the mount
        // point, not one relative to the volume.
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(AppPaths::indexFolder(), "/media/USB"), "/media/USB//photo.ini/\n"));
    }

    void TearDown() override
    {
        // The overrides belong to AppPaths and not to this fixture, so they would otherwise go on
        // pointing into a temporary tree that is about to go.
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
    }

    std::unique_ptr<SearchWindow> makeForm()
    {
        // The callback keeps a pointer to the fixture, so a window must not outlive the test that
        // made it.
        return std::make_unique<SearchWindow>([this] { return m_volumes; });
    }

    static Rows rows(SearchWindow &form)
    {
        Rows out;
        const ResultList &list = model(form)->resultlist();
        for (qsizetype i = 0; i < list.size(); ++i)
            out.emplace_back(list.location(i), list.filename(i));
        return out;
    }

    // Presses the name search's button and waits until the search it started has ended.
    static bool search(SearchWindow &form)
    {
        // The spy is set up before the click, so the end of a very short search cannot slip by
        // unseen.
        QSignalSpy ended(&form, &SearchWindow::searchEnded);
        control<QPushButton>(form, "Button1")->click();
        return ended.wait(10000);
    }
    // Takes a signal that has already come as well as one still to come; wait() alone would look
    // only for a further one and could run out after the search had ended.
    static bool ended(QSignalSpy &spy) { return !spy.isEmpty() || spy.wait(10000); }

    static QStringList mountPoints(SearchWindow &form)
    {
        QStringList points;
        auto *drives = control<QListWidget>(form, "ListView2");
        // The mount point is read from its own role, because the item's text also carries the
        // label in parentheses.
        for (int i = 0; i < drives->count(); ++i)
            points << drives->item(i)->data(DriveRowDelegate::MountRole).toString();
        return points;
    }
    // Takes positions in the drive list. Every drive not named is unchecked, so an empty list
    // means no drive at all.
    static void checkDrives(SearchWindow &form, const QList<int> &checked)
    {
        auto *drives = control<QListWidget>(form, "ListView2");
        for (int i = 0; i < drives->count(); ++i)
            drives->item(i)->setCheckState(checked.contains(i) ? Qt::Checked : Qt::Unchecked);
    }
    static QString status(SearchWindow &form, int panel)
    {
        return control<TStatusBar>(form, "StatusBar1")->panelText(panel);
    }
    static void selectRows(SearchWindow &form, const QList<int> &rows)
    {
        auto *view = control<QTableView>(form, "ListView1");
        // Select adds to what is already selected, so the old selection has to go first. The Rows
        // flag widens the index in column 0 to its whole row.
        view->clearSelection();
        for (int row : rows)
            view->selectionModel()->select(
                model(form)->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    TempTree m_tree;
    std::vector<Volume> m_volumes;
    // As members, the two fakes are in place before SetUp runs and stay until the test's windows
    // are gone.
    FakePrompts m_prompts;
    RecordingLauncher m_launcher;
};

} // namespace

TEST_F(Vindle, EveryControlAtItsPlaceWithItsText)
{
    auto form = makeForm();
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("搜索"));
    EXPECT_EQ(form->size(), QSize(907, 577));
    EXPECT_EQ(control<QWidget>(*form, "Panel1")->width(), 217);
    struct Case
    {
        QWidget *widget;
        QRect geometry;
        QString text;
    } cases[] = {
        { control<QGroupBox>(*form, "GroupBox1"), { 18, 16, 193, 353 }, QStringLiteral("搜索文件") },
        { control<QLineEdit>(*form, "Edit1"), { 14, 32, 161, 21 }, "" },
        { control<QCheckBox>(*form, "CheckBox4"), { 16, 78, 97, 17 }, QStringLiteral("区分大小写") },
        { control<QCheckBox>(*form, "InstantSearch"), { 113, 78, 74, 17 }, QStringLiteral("即时搜索") },
        { control<QCheckBox>(*form, "CheckBox1"), { 123, 103, 52, 17 }, QStringLiteral("全选") },
        { control<QListWidget>(*form, "ListView2"), { 16, 126, 161, 190 }, "" },
        { control<QPushButton>(*form, "Button4"), { 19, 322, 75, 25 }, QStringLiteral("停    止") },
        { control<QPushButton>(*form, "Button1"), { 100, 322, 75, 25 }, QStringLiteral("搜    索") },
        { control<QGroupBox>(*form, "GroupBox2"), { 18, 375, 193, 176 }, QStringLiteral("搜索文本") },
        { control<QLineEdit>(*form, "Edit2"), { 16, 18, 161, 21 }, "" },
        { control<QLineEdit>(*form, "Edit4"), { 74, 64, 39, 21 }, "10" },
        { control<QCheckBox>(*form, "CheckBox2"), { 16, 86, 155, 29 }, QStringLiteral("指定格式") },
        { control<QLineEdit>(*form, "Edit3"), { 16, 115, 159, 21 }, "" },
        { control<QPushButton>(*form, "Button3"), { 19, 142, 75, 25 }, QStringLiteral("停    止") },
        { control<QPushButton>(*form, "Button2"), { 100, 142, 75, 25 }, QStringLiteral("搜    索") },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.widget->geometry(), c.geometry) << c.text.toStdString();
        QString text;
        if (auto *box = qobject_cast<QGroupBox *>(c.widget))
            text = box->title();
        else if (auto *button = qobject_cast<QAbstractButton *>(c.widget))
            text = button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(c.widget))
            text = edit->text();
        EXPECT_EQ(text, c.text);
    }
    const QString options = QStringLiteral("----------------- 选项----------------");
    struct LabelCase
    {
        QLabel *label;
        QPoint at;
        QString text;
    } labels[] = {
        { control<QLabel>(*form, "Label2"), { 16, 59 }, options },
        { control<QLabel>(*form, "Label1"), { 16, 104 }, QStringLiteral("磁盘列表：") },
        { control<QLabel>(*form, "Label3"), { 20, 45 }, options },
        { control<QLabel>(*form, "Label4"), { 20, 67 }, QStringLiteral("不大于：                 MB的文件") },
    };
    for (const LabelCase &c : labels) {
        EXPECT_EQ(c.label->pos(), c.at);
        EXPECT_EQ(c.label->text(), c.text);
    }
    EXPECT_TRUE(control<QCheckBox>(*form, "CheckBox1")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "CheckBox4")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*form, "InstantSearch")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*form, "CheckBox2")->isChecked());

    const QStringList captions { QStringLiteral("文件名"), QStringLiteral("所在位置"), QStringLiteral("大小"),
        QStringLiteral("类型") };
    const int widths[] = { 250, 250, 80, 100 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(model(*form)->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(), captions[i]);
        EXPECT_EQ(control<QTableView>(*form, "ListView1")->columnWidth(i), widths[i]);
    }
    QStringList menu;
    QStringList names;
    for (QAction *a : control<QMenu>(*form, "PopupMenu1")->actions()) {
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
        names << a->objectName();
    }
    EXPECT_EQ(menu,
        (QStringList { QStringLiteral("打开所在文件夹"), "-", QStringLiteral("剪          切"),
            QStringLiteral("复          制"), QStringLiteral("删          除") }));
    EXPECT_EQ(names, (QStringList { "N1", "", "N3", "N4", "N5" }));
    EXPECT_EQ(control<TStatusBar>(*form, "StatusBar1")->height(), 19);
    // At least 200 pixels, and wide enough for the count of a search of millions.
    QLabel *counts = control<TStatusBar>(*form, "StatusBar1")->panel(0);
    EXPECT_GE(counts->width(), 200);
    EXPECT_LE(
        counts->fontMetrics().horizontalAdvance(SearchTexts::nameSearchDone(9999999)), counts->contentsRect().width());
    EXPECT_EQ(control<TStatusBar>(*form, "StatusBar1")->panel(1)->width(), 500);
}

TEST_F(Vindle, ExtensionListIsKeptInConfIni)
{
    {
        // The inner block destroys the window before the file is looked at. Closing it is what
        // writes the extension list, even when the list is empty.
        auto form = makeForm();
        EXPECT_EQ(control<QLineEdit>(*form, "Edit3")->text(), QString()); // first start: no conf.ini
        form->close();
    }
    IniFile conf(AppPaths::confIni());
    EXPECT_TRUE(conf.hasKey("seach", "seachtype"));
    // The default "missing" tells a stored empty value from an absent key; with an empty default
    // both would look the same.
    EXPECT_EQ(conf.readString("seach", "seachtype", "missing"), QString());
    {
        auto form = makeForm();
        control<QLineEdit>(*form, "Edit3")->setText(".txt|.md");
        form->close();
    }
    auto form = makeForm();
    EXPECT_EQ(control<QLineEdit>(*form, "Edit3")->text(), ".txt|.md");

    // Values read back exactly, and a setting that cannot be written is reported.
    control<QLineEdit>(*form, "Edit3")->setText(" .txt ");
    form->close();
    // The window made here lives until the end of the whole expression, long enough for the text
    // to be read. The blanks around ".txt" must survive the way through the file.
    EXPECT_EQ(control<QLineEdit>(*makeForm(), "Edit3")->text(), " .txt ");
    // This folder is not created, so writing conf.ini into it fails when the next window closes.
    const QString gone = m_tree.path("gone");
    AppPaths::setSettingsFolderOverride(gone);
    makeForm()->close();
    // Stops here if no prompt came, because last() must not be called on an empty list.
    ASSERT_FALSE(m_prompts.texts.isEmpty());
    EXPECT_TRUE(m_prompts.texts.last().contains(QString::fromUtf8("设置未能保存")))
        << m_prompts.texts.last().toStdString();
    EXPECT_TRUE(m_prompts.texts.last().contains(gone + "/conf.ini")) << m_prompts.texts.last().toStdString();
}

TEST_F(Vindle, DriveListIsRefilledWithEveryDriveChecked)
{
    auto form = makeForm();
    auto *drives = control<QListWidget>(*form, "ListView2");
    ASSERT_EQ(drives->count(), 2);
    EXPECT_EQ(drives->item(0)->text(), "/()");
    EXPECT_EQ(drives->item(1)->text(), "/media/USB(DATA)");
    auto *all = control<QCheckBox>(*form, "CheckBox1");
    all->click(); // 全选 off: every row unchecked
    drives->item(0)->setCheckState(Qt::Checked);
    // A volume arrives: whoever gives the volumes says so.
    m_volumes.push_back(volume("/media/NEW", "NEW"));
    form->FillDriveList();
    ASSERT_EQ(drives->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drives->item(i)->checkState(), Qt::Checked);
    EXPECT_TRUE(all->isChecked()) << "全选 disagrees with the rows";
    EXPECT_EQ(mountPoints(*form), (QStringList { "/", "/media/USB", "/media/NEW" }));

    // A remote place reads by its address; its index is still that of its folder.
    Volume place = volume("/run/user/0/gvfs/sftp:host=127.0.0.1,port=2222,user=u", QStringLiteral("127.0.0.1 上的 u"));
    place.address = "sftp://u@127.0.0.1:2222";
    place.network = true;
    m_volumes.push_back(place);
    form->FillDriveList();
    ASSERT_EQ(drives->count(), 4);
    EXPECT_EQ(drives->item(3)->text(), QStringLiteral("sftp://u@127.0.0.1:2222(127.0.0.1 上的 u)"));
    drives->resize(600, 200);
    EXPECT_EQ(DriveRowDelegate().shownText(drives, 3), drives->item(3)->text());
    EXPECT_EQ(mountPoints(*form).last(), place.mountPoint);
}

TEST_F(Vindle, DriveListRowsFitTheListAndKeepTheirLabels)
{
    // The volumes are replaced before the window is made, since the window takes its list from
    // them. The second name is far too long for the list.
    m_volumes = { volume("/", ""), volume("/media/me/a-removable-disk-with-a-rather-long-name", "照片备份"),
        volume("/mnt/x", "DATA") };
    auto form = makeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QListWidget *list = control<QListWidget>(*form, "ListView2");
    ASSERT_EQ(list->count(), 3);
    // A maximum of 0 means the list has nothing to scroll sideways.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    for (int row = 0; row < list->count(); ++row)
        EXPECT_LE(list->visualItemRect(list->item(row)).width(), list->viewport()->width()) << row;
    auto *delegate = dynamic_cast<DriveRowDelegate *>(list->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    EXPECT_EQ(delegate->shownText(list, 0), "/()");
    EXPECT_EQ(delegate->shownText(list, 2), "/mnt/x(DATA)");
    const QString shown = delegate->shownText(list, 1);
    // The long row gives up characters of its mount point: the start and the whole label stay,
    // with the ellipsis U+2026 in between. Rows 0 and 2 fit and are shown unchanged.
    EXPECT_TRUE(shown.startsWith("/med")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("(照片备份)"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // The row's own text, and the search, keep the whole mount point.
    EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("/media/me/a-removable-disk-with-a-rather-long-name(照片备份)"));
    EXPECT_EQ(mountPoints(*form)[1], "/media/me/a-removable-disk-with-a-rather-long-name");
}

TEST_F(Vindle, NameSearchResultsOrderAndStatus)
{
    // Rows come drive by drive, in the order of the index lines. Without case, "ini" finds
    // boot.ini, desktop.INI, the folder Ini and, on the second drive, photo.ini; with case, and
    // the first drive alone, only boot.ini is left. "aa" occurs twice in aa.aa but gives one row.
    // "USB" finds the mount folder itself, placed in "/media/".
    struct Case
    {
        QString query;
        bool caseSensitive;
        QList<int> checked;
        Rows rows;
    } cases[] = {
        { "ini", false, { 0, 1 },
            { { "/", "boot.ini" }, { "/", "desktop.INI" }, { "/", "Ini" }, { "/media/USB/", "photo.ini" } } },
        { "ini", true, { 0 }, { { "/", "boot.ini" } } },
        { "system32", false, { 0 }, { { "/WINDOWS/", "system32" }, { "/WINDOWS/system32/", "system32.dll" } } },
        { "aa", false, { 0 }, { { "/", "aa.aa" } } },
        { "ini", false, {}, {} },
        { "USB", false, { 1 }, { { "/media/", "USB" } } },
    };
    // One window serves all the cases, so each search must also clear away the rows of the one
    // before.
    auto form = makeForm();
    auto *query = control<QLineEdit>(*form, "Edit1");
    for (const Case &c : cases) {
        checkDrives(*form, c.checked);
        query->setText(c.query);
        control<QCheckBox>(*form, "CheckBox4")->setChecked(c.caseSensitive);
        QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
        control<QPushButton>(*form, "Button1")->click();
        // The click itself sets this text before it returns, so it can be checked without waiting.
        EXPECT_EQ(status(*form, 0), QStringLiteral("正在搜索..."));
        ASSERT_TRUE(ended(searched));
        EXPECT_EQ(rows(*form), c.rows) << c.query.toStdString();
        EXPECT_EQ(status(*form, 0), QStringLiteral("共有%1个文件或者目录符合条件！").arg(c.rows.size()));
        EXPECT_EQ(status(*form, 1), QString());
        // After the search the query is left selected, so typing replaces it.
        EXPECT_EQ(query->selectedText(), c.query);
    }
}

TEST_F(Vindle, MissingIndexEmptyQueryAndStop)
{
    auto form = makeForm();
    auto *query = control<QLineEdit>(*form, "Edit1");
    auto *searchButton = control<QPushButton>(*form, "Button1");
    QFile::remove(IndexFilePath(AppPaths::indexFolder(), "/media/USB"));
    checkDrives(*form, { 1 });
    query->setText("photo");
    ASSERT_TRUE(search(*form));
    EXPECT_EQ(status(*form, 0), QStringLiteral("共有0个文件或者目录符合条件！"));

    // An empty query starts nothing and leaves the status line alone: a started
    // search would have said "正在搜索..." before the click returned.
    query->clear();
    searchButton->click();
    EXPECT_EQ(status(*form, 0), QStringLiteral("共有0个文件或者目录符合条件！"));

    // A stopped search adds nothing more and says it stopped.
    checkDrives(*form, { 0, 1 });
    query->setText("i");
    {
        QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
        searchButton->click();
        control<QPushButton>(*form, "Button4")->click();
        ASSERT_TRUE(ended(searched));
    }
    EXPECT_EQ(status(*form, 0), QStringLiteral("已停止，找到%1个文件或目录。").arg(rows(*form).size()));
    EXPECT_TRUE(rows(*form).empty() || rows(*form).size() < 6u);

    // A new search stops the running one; only the new one's results and status show.
    QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
    query->setText("WINDOWS");
    searchButton->click();
    query->setText("aa");
    searchButton->click();
    ASSERT_TRUE(ended(searched));
    EXPECT_EQ(searched.size(), 1) << "the stopped search's end is not told";
    EXPECT_EQ(rows(*form), (Rows { { "/", "aa.aa" } }));
    EXPECT_EQ(status(*form, 0), QStringLiteral("共有1个文件或者目录符合条件！"));
}

// Another program cuts the index short or rewrites it in place while searches run
// and while their results are shown and scrolled: the window never dies, and the
// rows show what the search found.
TEST_F(Vindle, AnIndexCutShortUnderSearchesAndShownResults)
{
    // Each line is a folder of its own holding one file. "result" occurs in the file names but not
    // in the folder names, so a search over the whole file gives exactly 20000 rows.
    QByteArray text;
    for (int i = 0; i < 20000; ++i)
        text += "/data/folder" + QByteArray::number(i) + "//result" + QByteArray::number(i) + ".ini/\n";
    const QByteArray path = QFile::encodeName(IndexFilePath(AppPaths::indexFolder(), "/"));
    // The same file is emptied and refilled rather than replaced by a new one, so a reader that
    // still has it open sees its content change. The result is true only if every byte was
    // written.
    auto rewrite = [&] {
        QFile file(QString::fromLocal8Bit(path));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
    };
    ASSERT_TRUE(rewrite());
    auto form = makeForm();
    checkDrives(*form, { 0 });
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto *results = model(*form);
    auto *view = control<QTableView>(*form, "ListView1");
    auto scrollThrough = [&] {
        // Every row painted and read, from the top to the bottom.
        for (int row = 0; row < results->rowCount(); row += 997) {
            view->scrollTo(results->index(row, 0));
            view->viewport()->repaint();
            results->data(results->index(row, 0), Qt::DisplayRole);
            results->data(results->index(row, 1), Qt::DisplayRole);
        }
        view->scrollToBottom();
        view->viewport()->repaint();
    };

    // Searches while the file is cut and rewritten in place again and again.
    std::atomic_bool done { false };
    std::thread other([&] {
        // Even rounds cut the file to nothing, odd rounds to 4096 bytes, which is 134 whole lines
        // and a piece of the next. Each round ends with the full text back in place, and the flag
        // ends the loop early.
        for (int round = 0; round < 400 && !done; ++round) {
            ::truncate(path.constData(), round % 2 ? 4096 : 0);
            rewrite();
        }
    });
    control<QLineEdit>(*form, "Edit1")->setText("result");
    // What these searches find depends on timing, so no count is checked: each must end, and its
    // rows must bear being painted and read.
    for (int round = 0; round < 10; ++round) {
        ASSERT_TRUE(search(*form));
        scrollThrough();
    }
    done = true;
    // From here on nothing else touches the file, so exact counts can be expected again.
    other.join();

    // Results shown while the file is cut short and then removed.
    ASSERT_TRUE(rewrite());
    ASSERT_TRUE(search(*form));
    ASSERT_EQ(results->rowCount(), 20000);
    ASSERT_EQ(::truncate(path.constData(), 4096), 0);
    scrollThrough();
    ASSERT_EQ(::unlink(path.constData()), 0);
    scrollThrough();
    // The last row's line lay far beyond the 4096 bytes that were left, so its text can only come
    // from what the results hold themselves.
    EXPECT_EQ(results->data(results->index(19999, 0), Qt::DisplayRole).toString(), "result19999.ini");
    EXPECT_EQ(results->data(results->index(19999, 1), Qt::DisplayRole).toString(), "/data/folder19999/");

    // The next search reads the index as it is now.
    ASSERT_TRUE(search(*form));
    EXPECT_EQ(results->rowCount(), 0);
    EXPECT_EQ(status(*form, 0), QStringLiteral("共有0个文件或者目录符合条件！"));
}

TEST_F(Vindle, EnterInTheTextBoxStartsANameSearch)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    // Key events need the window to be active, because the focus set below takes effect only in an
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    control<QLineEdit>(*form, "Edit1")->setText("aa");
    auto *textQuery = control<QLineEdit>(*form, "Edit2");
    // The focus is in the box for the text search, yet Return runs the name search with the query
    // from Edit1.
    textQuery->setFocus();
    QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
    QTest::keyClick(textQuery, Qt::Key_Return);
    EXPECT_EQ(status(*form, 0), QStringLiteral("正在搜索..."));
    ASSERT_TRUE(ended(searched));
    EXPECT_EQ(rows(*form), (Rows { { "/", "aa.aa" } }));
}

// The result list is one stop of Tab: Tab and Shift+Tab leave it, whichever cell the keyboard is on.
TEST_F(Vindle, TabLeavesTheResultList)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    control<QLineEdit>(*form, "Edit1")->setText("i");
    ASSERT_TRUE(search(*form));
    auto *results = control<QTableView>(*form, "ListView1");
    ASSERT_GT(results->model()->rowCount(), 1);
    for (const auto &[key, modifiers] :
        { std::pair { Qt::Key_Tab, Qt::NoModifier }, std::pair { Qt::Key_Backtab, Qt::ShiftModifier } }) {
        results->setFocus(Qt::TabFocusReason);
        results->setCurrentIndex(results->model()->index(0, 1));
        ASSERT_TRUE(results->hasFocus());
        QTest::keyClick(results, key, modifiers);
        EXPECT_FALSE(results->hasFocus()) << "still in the list at column " << results->currentIndex().column();
        EXPECT_NE(QApplication::focusWidget(), nullptr);
    }
}

// 即时搜索: off at first and kept in conf.ini; on, every change of the name box searches at
// once, the last text's rows stay until the new text's come, the newest text wins, and
// each text finds what the search button finds for it.
TEST_F(Vindle, InstantSearchFollowsTheTyping)
{
    auto form = makeForm();
    auto *query = control<QLineEdit>(*form, "Edit1");
    auto *instant = control<QCheckBox>(*form, "InstantSearch");
    // Off: typing starts nothing, which a started search would have said before the key returned.
    QTest::keyClicks(query, "ini");
    EXPECT_EQ(status(*form, 0), QString());
    instant->click();
    EXPECT_EQ(IniFile(AppPaths::confIni()).readString("seach", "instant", "missing"), "1");
    // Turning it on searches the text already there.
    EXPECT_EQ(status(*form, 0), QStringLiteral("正在搜索..."));
    QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
    ASSERT_TRUE(ended(searched));
    const Rows ini = rows(*form);
    EXPECT_EQ(ini.size(), 4u);

    auto typeAndWait = [&](const auto &typing) {
        QSignalSpy ended(form.get(), &SearchWindow::searchEnded);
        typing();
        EXPECT_TRUE(ended.wait(10000));
        // Nothing more comes: a stopped keystroke's search tells no end.
        QTest::qWait(50);
        return ended.size();
    };
    // A keystroke keeps the rows shown until its own search's results come.
    EXPECT_EQ(typeAndWait([&] {
        QTest::keyClick(query, Qt::Key_Backspace);
        EXPECT_EQ(rows(*form), ini);
    }),
        1);
    EXPECT_EQ(query->text(), "in");
    EXPECT_EQ(query->selectedText(), QString()) << "typing goes on where it was";
    // Keys faster than the searches: only the last text's search ends, with its results.
    query->clear();
    EXPECT_TRUE(rows(*form).empty());
    EXPECT_EQ(status(*form, 0), QString());
    EXPECT_EQ(typeAndWait([&] { QTest::keyClicks(query, "system32"); }), 1);
    const Rows typed = rows(*form);
    EXPECT_EQ(typed, (Rows { { "/WINDOWS/", "system32" }, { "/WINDOWS/system32/", "system32.dll" } }));
    EXPECT_EQ(status(*form, 0), QStringLiteral("共有2个文件或者目录符合条件！"));
    ASSERT_TRUE(search(*form));
    EXPECT_EQ(rows(*form), typed);
    // A text that finds nothing empties the list when its search ends; the case option searches anew.
    query->end(false); // the button's search selected the text
    typeAndWait([&] { QTest::keyClicks(query, "X"); });
    EXPECT_EQ(query->text(), "system32X");
    EXPECT_TRUE(rows(*form).empty());
    typeAndWait([&] { query->setText("INI"); });
    EXPECT_EQ(rows(*form).size(), 4u);
    typeAndWait([&] { control<QCheckBox>(*form, "CheckBox4")->click(); });
    EXPECT_EQ(rows(*form), (Rows { { "/", "desktop.INI" } }));
    form->close();

    // Kept for the next start; off again when unticked.
    auto again = makeForm();
    EXPECT_TRUE(control<QCheckBox>(*again, "InstantSearch")->isChecked());
    control<QCheckBox>(*again, "InstantSearch")->click();
    EXPECT_EQ(IniFile(AppPaths::confIni()).readString("seach", "instant", "missing"), "0");
}

// vindle TEXT: the command line's text in the name field, searched for at once on every volume.
TEST_F(Vindle, TheCommandLinesTextIsSearchedAtOnce)
{
    auto form = makeForm();
    QSignalSpy searched(form.get(), &SearchWindow::searchEnded);
    form->searchNameFor("ini");
    EXPECT_EQ(control<QLineEdit>(*form, "Edit1")->text(), "ini");
    ASSERT_TRUE(ended(searched));
    EXPECT_EQ(rows(*form),
        (Rows { { "/", "boot.ini" }, { "/", "desktop.INI" }, { "/", "Ini" }, { "/media/USB/", "photo.ini" } }));
}

TEST_F(Vindle, UncheckingAllEmptiesTheResults)
{
    auto form = makeForm();
    control<QLineEdit>(*form, "Edit1")->setText("ini");
    ASSERT_TRUE(search(*form));
    ASSERT_FALSE(rows(*form).empty());
    auto *all = control<QCheckBox>(*form, "CheckBox1");
    auto *drives = control<QListWidget>(*form, "ListView2");
    // The box starts checked, so this click unchecks it, and with it every drive, and drops the
    // rows found so far. The second click checks the drives again but does not bring the rows
    // back.
    all->click();
    EXPECT_TRUE(rows(*form).empty());
    EXPECT_EQ(control<QTableView>(*form, "ListView1")->model()->rowCount(), 0);
    for (int i = 0; i < drives->count(); ++i)
        EXPECT_EQ(drives->item(i)->checkState(), Qt::Unchecked);
    all->click();
    EXPECT_TRUE(rows(*form).empty());
    for (int i = 0; i < drives->count(); ++i)
        EXPECT_EQ(drives->item(i)->checkState(), Qt::Checked);
}

TEST(ResultSizeText, KilobytesRoundedUpWithGroups)
{
    struct Case
    {
        qint64 bytes;
        QString text;
    } cases[] = { { 0, "" }, { 1, "1 KB" }, { 1024, "1 KB" }, { 1025, "2 KB" }, { 999 * 1024, "999 KB" },
        { 1048576, "1,024 KB" }, { 12345 * 1024, "12,345 KB" }, { qint64(5) << 40, "2,147,483,647 KB" } };
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    for (const Case &c : cases)
        EXPECT_EQ(ResultSizeText(SizeInKb(c.bytes), chinese), c.text) << c.bytes;
    // The user's own locale groups the digits its way.
    EXPECT_EQ(ResultSizeText(12345, QLocale(QLocale::German, QLocale::Germany)), "12.345 KB");
    EXPECT_EQ(ResultSizeText(12345, QLocale(QLocale::English, QLocale::India)), "12,345 KB");
    EXPECT_EQ(ResultSizeText(1234567, QLocale(QLocale::English, QLocale::India)), "12,34,567 KB");
    EXPECT_EQ(ResultSizeText(12345, QLocale(QLocale::French, QLocale::France)), QString::fromUtf8("12\u202F345 KB"));
}

TEST_F(Vindle, RowsAreCompletedOnlyWhenShown)
{
    TempTree files;
    files.file("one.txt", QByteArray(1, 'x'));
    files.file("k.txt", QByteArray(1025, 'x'));
    files.file("empty.txt");
    files.folder("dir");
    for (int i = 0; i < 2000; ++i)
        files.file(QStringLiteral("many/%1.txt").arg(i), "x");
    auto form = makeForm();
    auto *results = model(*form);
    const QString at = files.root() + "/";
    // These names take rows 0 to 4, and "gone.txt" has no file behind it. The 2000 rows appended
    // next start at row 5, so many/1999.txt is row 2004.
    for (const char *name : { "one.txt", "k.txt", "empty.txt", "dir", "gone.txt" })
        results->append(at, name);
    for (int i = 0; i < 2000; ++i)
        results->append(at + "many/", QStringLiteral("%1.txt").arg(i));
    form->show();
    const ResultList &list = results->resultlist();
    // Type names are filled in only after the window is shown, and not at once, so the test keeps
    // trying until the first row has one.
    QTRY_VERIFY(!list.typeName(0).isEmpty());
    auto text
        = [&](int row, int column) { return results->data(results->index(row, column), Qt::DisplayRole).toString(); };
    EXPECT_EQ(text(0, 2), "1 KB");
    EXPECT_EQ(text(1, 2), "2 KB");
    // Both the empty file and the folder show no size; the type column is what names the folder.
    EXPECT_EQ(text(2, 2), "");
    EXPECT_EQ(text(3, 2), "");
    EXPECT_EQ(text(3, 3), QStringLiteral("文件夹"));
    EXPECT_GT(list.iconindex(0), 0);
    EXPECT_EQ(list.typeName(4), QString()); // no file there: the record stays as it was
    EXPECT_EQ(results->data(results->index(1, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
    // Far below the visible rows nothing was looked up.
    EXPECT_EQ(list.typeName(2004), QString());
    // 0 is the icon index of a row that has not been looked up; row 0 above has a greater one.
    EXPECT_EQ(list.iconindex(2004), 0);
    // Scrolling brings row 2004 into view, and that alone must cause its lookup.
    control<QTableView>(*form, "ListView1")->scrollToBottom();
    QTRY_VERIFY(!list.typeName(2004).isEmpty());
}

TEST_F(Vindle, OpenOpenFolderAndDelete)
{
    TempTree files;
    const QString file = files.file("a.txt", "x");
    files.folder("d");
    auto form = makeForm();
    model(*form)->append(files.root() + "/", "a.txt");
    model(*form)->append(files.root() + "/", "d");
    model(*form)->append("/", "");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    auto *view = control<QTableView>(*form, "ListView1");
    auto *openFolder = control<QAction>(*form, "N1");
    // A widget's double click arrives alone; the press before it is the first click.
    const auto doubleClick = [&](int row) {
        const QPoint at = view->visualRect(model(*form)->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    };
    using Call = RecordingLauncher::Call;
    using Kind = RecordingLauncher::Kind;
    struct Case
    {
        int row;
        std::function<void()> command;
        Call call;
    } cases[] = {
        { 0, [&] { doubleClick(0); }, { Kind::OpenFile, file, {} } },
        { 1, [&] { doubleClick(1); }, { Kind::OpenFolder, files.path("d"), {} } },
        { 2, [&] { doubleClick(2); }, { Kind::OpenFolder, "/", {} } },
        // 打开所在文件夹: the folder that holds the result, the result selected in it.
        { 0, [&] { openFolder->trigger(); }, { Kind::ShowItem, file, {} } },
        { 1, [&] { openFolder->trigger(); }, { Kind::ShowItem, files.path("d"), {} } },
    };
    for (const Case &c : cases) {
        m_launcher.calls.clear();
        view->selectRow(c.row);
        c.command();
        // The path is checked on a worker first.
        QTRY_COMPARE_WITH_TIMEOUT(m_launcher.calls.size(), 1u, 10000);
        EXPECT_EQ(m_launcher.calls[0].kind, c.call.kind);
        EXPECT_EQ(m_launcher.calls[0].path, c.call.path);
    }
    // Nothing selected: nothing opens.
    m_launcher.calls.clear();
    view->clearSelection();
    openFolder->trigger();
    EXPECT_TRUE(m_launcher.calls.empty());

    // The Delete key hands the selection to the file operation, which asks first; the row stays.
    std::atomic<bool> asked { false };
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto prompts = std::make_unique<FakeFileOperationPrompts>();
        prompts->confirmAnswers.push_back(false);
        asked = true;
        return prompts;
    });
    view->selectRow(0);
    QTest::keyClick(view, Qt::Key_Delete);
    // The delete runs on a worker, so the window answers meanwhile.
    QTRY_VERIFY_WITH_TIMEOUT(asked.load(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Workers::running(), 0, 10000);
    FileOperationPrompts::setFactory({});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(model(*form)->rowCount(), 3);
}

// A line of an index may lead through a folder that is, or has become, a symbolic link: its
// path then names another volume's file, which no command may touch. A result that is a link
// itself is acted on as the link.
TEST_F(Vindle, AResultThroughALinkIsActedOnByNoCommand)
{
    TempTree files;
    const QString victim = files.file("elsewhere/victim.txt", "not the indexed file");
    files.folder("vol");
    files.symlink("vol/lnk", files.path("elsewhere"));
    const QString linkItself = files.symlink("vol/lf", victim);
    const QString plain = files.file("vol/plain.txt", "x");
    FakeClipboardStore clipboard;
    auto form = makeForm();
    auto *results = model(*form);
    auto *view = control<QTableView>(*form, "ListView1");
    results->append(files.path("vol/lnk") + "/", "victim.txt");
    results->append(files.path("vol") + "/", "lf");
    results->append(files.path("vol") + "/", "plain.txt");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    // Open and open folder: told, nothing opened.
    for (QAction *open : { control<QAction>(*form, "N1"), static_cast<QAction *>(nullptr) }) {
        m_prompts.clear();
        m_launcher.calls.clear();
        view->selectRow(0);
        if (open)
            open->trigger();
        else
            QTest::keyClick(view, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts.size(), 1, 10000);
        EXPECT_TRUE(m_prompts.texts[0].contains("符号链接")) << m_prompts.texts[0].toStdString();
        EXPECT_TRUE(m_launcher.calls.empty());
    }
    m_prompts.clear();
    view->selectRow(1);
    control<QAction>(*form, "N1")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(m_launcher.calls.size(), 1u, 10000);
    EXPECT_EQ(m_launcher.calls[0].path, linkItself);

    // Copy: the other two go on the clipboard, the first is told.
    m_prompts.clear();
    view->selectAll();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 10000);
    ClipboardFiles::Transfer transfer;
    EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer), (QStringList { linkItself, plain }));
    QTRY_COMPARE_WITH_TIMEOUT(m_prompts.texts.size(), 1, 10000);

    // Delete: the question counts the two, and the file elsewhere stays whatever the answer.
    m_prompts.clear();
    std::atomic<bool> asked { false };
    QString question;
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto prompts = std::make_unique<FakeFileOperationPrompts>();
        prompts->confirmAnswers.push_back(false);
        prompts->onConfirm = [&](const QString &text) {
            question = text;
            asked = true;
        };
        return prompts;
    });
    QTest::keyClick(view, Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(asked.load(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Workers::running(), 0, 10000);
    FileOperationPrompts::setFactory({});
    EXPECT_TRUE(question.contains("2")) << question.toStdString();
    ASSERT_EQ(m_prompts.texts.size(), 1);
    EXPECT_TRUE(m_prompts.texts[0].contains("删除"));
    EXPECT_TRUE(QFile::exists(victim));
}

TEST_F(Vindle, CutAndCopyPutTheSelectionOnTheClipboard)
{
    FakeClipboardStore clipboard;
    TempTree files;
    auto form = makeForm();
    auto *results = model(*form);
    auto *view = control<QTableView>(*form, "ListView1");
    for (const char *name : { "a.txt", "b.txt", "c.txt" })
        results->append(files.root() + "/", name);
    auto cutRows = [&] {
        QList<int> out;
        for (int i = 0; i < 3; ++i)
            if (results->data(results->index(i, 0), Qt::UserRole).toBool())
                out << i;
        return out;
    };
    // The paths are checked on a worker before the clipboard takes them.
    const auto taken = [] { QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 10000); };
    selectRows(*form, { 0, 2 });
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    taken();
    EXPECT_EQ(cutRows(), (QList<int> { 0, 2 }));
    {
        ClipboardFiles::Transfer transfer = ClipboardFiles::Transfer::Copy;
        EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer),
            (QStringList { files.path("a.txt"), files.path("c.txt") }));
        EXPECT_EQ(transfer, ClipboardFiles::Transfer::Cut);
    }
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    taken();
    EXPECT_EQ(cutRows(), QList<int> {});
    ClipboardFiles::Transfer transfer = ClipboardFiles::Transfer::Cut;
    EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer).size(), 2);
    EXPECT_EQ(transfer, ClipboardFiles::Transfer::Copy);

    // The menu's entries do what the keys do.
    selectRows(*form, { 1 });
    control<QAction>(*form, "N3")->trigger();
    taken();
    EXPECT_EQ(cutRows(), QList<int> { 1 });
    EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer), QStringList { files.path("b.txt") });
    EXPECT_EQ(transfer, ClipboardFiles::Transfer::Cut);
    control<QAction>(*form, "N4")->trigger();
    taken();
    EXPECT_EQ(cutRows(), QList<int> {});
    ClipboardFiles::filesIn(clipboard.content, &transfer);
    EXPECT_EQ(transfer, ClipboardFiles::Transfer::Copy);

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 3);
}

TEST_F(Vindle, ResultsWhoseNamesAreNotTextActOnThemselves)
{
    // A GBK folder and a file that only looks like it once its bytes are replaced.
    TempTree files;
    const QString gbk = files.root() + "/" + FileName::decode("\xd6\xd0\xce\xc4zq9");
    ASSERT_EQ(::mkdir(FileName::encode(gbk).constData(), 0755), 0);
    const QString lookalike = files.file("????zq9", "another file");
    // A name with a line end, beside the name it was once written as: only the real one is listed.
    const QString lineEnd = files.root() + "/zq9\nlf";
    const QString written = files.file("zq9?lf", "written as");
    QFile(lineEnd).open(QIODevice::WriteOnly);
    QByteArray index;
    ASSERT_EQ(WriteFolderIndex(files.root(), index, {}).status, FolderIndexResult::Status::Complete);
    m_volumes = { volume("/", "") };
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(AppPaths::indexFolder(), "/"), index));
    FakeClipboardStore clipboard;
    auto form = makeForm();
    control<QLineEdit>(*form, "Edit1")->setText("zq9");
    ASSERT_TRUE(search(*form));
    auto *results = model(*form);
    ASSERT_EQ(results->rowCount(), 3);
    // Shown apart, and each row names its own file: what a copy puts on the clipboard.
    QSet<QString> shown;
    for (int row = 0; row < 3; ++row)
        shown.insert(results->data(results->index(row, 0), Qt::DisplayRole).toString());
    EXPECT_EQ(shown.size(), 3);
    QStringList paths;
    for (int row = 0; row < 3; ++row) {
        selectRows(*form, { row });
        QTest::keyClick(control<QTableView>(*form, "ListView1"), Qt::Key_C, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 10000);
        ClipboardFiles::Transfer transfer;
        const QStringList files = ClipboardFiles::filesIn(clipboard.content, &transfer);
        ASSERT_EQ(files.size(), 1);
        paths << files;
        // The text beside the files shows the name as the list does, not as "?" for each byte.
        EXPECT_EQ(clipboard.content.text, NameDisplay::shown(files.first()));
        EXPECT_TRUE(clipboard.content.text.endsWith(NameDisplay::shown(results->resultlist().filename(row))));
    }
    paths.sort();
    QStringList expected { gbk, lookalike, written };
    expected.sort();
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(QFile::exists(lineEnd));
}

// Many results go on the clipboard from a worker, and the rows are marked cut once the
// clipboard takes them; the window answers meanwhile.
TEST_F(Vindle, ManyResultsAreCopiedAndCutOffTheWindowThread)
{
    FakeClipboardStore clipboard;
    auto form = makeForm();
    auto *results = model(*form);
    auto *view = control<QTableView>(*form, "ListView1");
    ResultList many;
    for (int i = 0; i < 30000; ++i)
        many.append(QStringLiteral("/数据/%1/").arg(i / 100), QStringLiteral("文件%1.txt").arg(i));
    results->append(many);
    view->selectAll();
    for (const bool cut : { false, true }) {
        QTest::keyClick(view, cut ? Qt::Key_X : Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(ClipboardStore::hasPendingContents()) << "made on the window thread";
        EXPECT_FALSE(results->isCut(0));
        QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 20000);
        ClipboardFiles::Transfer transfer = ClipboardFiles::Transfer::Copy;
        const QStringList files = ClipboardFiles::filesIn(clipboard.content, &transfer);
        ASSERT_EQ(files.size(), 30000);
        EXPECT_EQ(files[12345], QStringLiteral("/数据/123/文件12345.txt"));
        EXPECT_EQ(transfer, cut ? ClipboardFiles::Transfer::Cut : ClipboardFiles::Transfer::Copy);
        EXPECT_EQ(results->isCut(0), cut);
        EXPECT_EQ(results->isCut(29999), cut);
    }
    // A smaller selection afterwards marks only its own rows.
    selectRows(*form, { 5, 7 });
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QTRY_VERIFY(!ClipboardStore::hasPendingContents());
    EXPECT_FALSE(results->isCut(0));
    EXPECT_TRUE(results->isCut(5));
    EXPECT_FALSE(results->isCut(6));
    EXPECT_TRUE(results->isCut(7));
}

// A name far longer than any file system's (only a broken or hostile index holds one) is
// shown in part, so that a row never lays out a megabyte; the result keeps every byte.
TEST_F(Vindle, AVeryLongNameIsShownInPartAndActedOnWhole)
{
    FakeClipboardStore clipboard;
    const QString name = QString(500000, QChar(0x957F)) + ".txt"; // 长, 1.5 MB in UTF-8: more than a list keeps
    const QString longer = QString(300000, 'n') + ".txt";
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(AppPaths::indexFolder(), "/"),
        "/data//" + name.toUtf8() + "/" + longer.toUtf8() + "/short.txt/\n"));
    m_volumes = { volume("/", "") };
    auto form = makeForm();
    control<QLineEdit>(*form, "Edit1")->setText(".txt");
    ASSERT_TRUE(search(*form));
    auto *results = model(*form);
    ASSERT_EQ(results->rowCount(), 2) << "a name longer than a list keeps is left out, not cut";
    const QString shown = results->data(results->index(0, 0), Qt::DisplayRole).toString();
    EXPECT_LT(shown.size(), 4000);
    EXPECT_TRUE(shown.startsWith("nnnn"));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_EQ(results->data(results->index(1, 0), Qt::DisplayRole).toString(), "short.txt");
    selectRows(*form, { 0 });
    QTest::keyClick(control<QTableView>(*form, "ListView1"), Qt::Key_C, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!ClipboardStore::hasPendingContents(), 10000);
    ClipboardFiles::Transfer transfer;
    EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer), QStringList { "/data/" + longer });
}

// With every row selected nothing walks the rows: the headers, which ask at each paint
// whether a column is wholly selected, keep a selection of their own, and a Delete makes
// its paths on a worker, one request for one selection however often it is pressed.
TEST_F(Vindle, ASelectionOfEveryRowCostsTheWindowNothingPerRow)
{
    auto form = makeForm();
    auto *results = model(*form);
    auto *view = control<QTableView>(*form, "ListView1");
    TempTree files;
    ResultList many;
    for (int i = 0; i < 3000; ++i)
        many.append(files.root() + "/", QStringLiteral("名%1.txt").arg(i));
    results->append(many);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectionModel()->selection().size(), 1);
    for (QHeaderView *header : { view->horizontalHeader(), view->verticalHeader() }) {
        ASSERT_NE(header->selectionModel(), view->selectionModel());
        EXPECT_FALSE(header->selectionModel()->hasSelection());
    }

    std::atomic<int> asked { 0 };
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto prompts = std::make_unique<FakeFileOperationPrompts>();
        prompts->confirmAnswers.push_back(false);
        ++asked;
        return prompts;
    });
    QTest::keyClick(view, Qt::Key_Delete);
    QTest::keyClick(view, Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(asked.load() > 0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Workers::running(), 0, 10000);
    FileOperationPrompts::setFactory({});
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(results->rowCount(), 3000);
}

// Left alone, the window does nothing: the index folder it watches is not touched again and again
// (a change of its own there would start the next reading of the index, and so on without end).
TEST_F(Vindle, AnIdleWindowLeavesItsIndexFolderAlone)
{
    auto form = makeForm();
    const QByteArray folder = QFile::encodeName(AppPaths::indexFolder());
    auto changed = [&] {
        struct stat st
        {
        };
        ::stat(folder.constData(), &st);
        return std::pair(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
    };
    QTest::qWait(800);
    const auto before = changed();
    QTest::qWait(1200);
    EXPECT_EQ(changed(), before);
    // A new index written there is still taken in: a search finds it.
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(AppPaths::indexFolder(), "/media/USB"), "/media/USB//新照片.ini/\n"));
    checkDrives(*form, { 1 });
    control<QLineEdit>(*form, "Edit1")->setText("新照片");
    ASSERT_TRUE(search(*form));
    EXPECT_EQ(rows(*form), (Rows { { "/media/USB/", "新照片.ini" } }));
}
