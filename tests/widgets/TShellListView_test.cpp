#include "ListLoad.h"
#include "TempTree.h"
#include "Unprivileged.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/Semaphore.h"
#include "core/system/WorkerThreads.h"
#include "widgets/TShellListView.h"

#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Every list view reads config.ini when made; each test gets its own settings folder.
struct ListFixture : ::testing::Test
{
    TempTree settings;
    TempTree tree;
    std::unique_ptr<TShellListView> list;

    void SetUp() override { AppPaths::setSettingsFolderOverride(settings.root()); }
    void TearDown() override
    {
        list.reset();
        AppPaths::setSettingsFolderOverride(QString());
    }
    TShellListView &make()
    {
        list = std::make_unique<TShellListView>();
        list->setObjectTypes(TShellListView::otFolders | TShellListView::otNonFolders | TShellListView::otHidden);
        list->setViewStyle(TShellListView::ViewStyle::vsReport);
        list->resize(600, 400);
        return *list;
    }
    QStringList names() const
    {
        EXPECT_TRUE(waitLoaded(*list));
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->FolderAt(i)->ShownName();
        return out;
    }
};

} // namespace

TEST_F(ListFixture, SameRootRaisesNothingAndCaseMattersOnlyForFileNames)
{
    tree.folder("Abc");
    tree.folder("abc");
    auto &l = make();
    ASSERT_TRUE(l.setRoot(tree.path("Abc")));
    QSignalSpy spy(&l, &TShellListView::Onpathchange);
    EXPECT_TRUE(l.setRoot(tree.path("Abc")));
    EXPECT_EQ(spy.count(), 0);
    // Two folders whose names differ by case are two folders.
    EXPECT_TRUE(l.setRoot(tree.path("abc")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(l.Root(), tree.path("abc"));

    ASSERT_TRUE(l.setRoot(QStringLiteral("rfMyComputer")));
    spy.clear();
    EXPECT_TRUE(l.setRoot(ClassIds::Computer.toLower()));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ListFixture, RefusedRootKeepsTheShownFolder)
{
    tree.file("a.txt");
    auto &l = make();
    ASSERT_TRUE(l.setRoot(tree.root()));
    ASSERT_TRUE(waitLoaded(l));
    QSignalSpy spy(&l, &TShellListView::Onpathchange);
    QString error;
    EXPECT_FALSE(l.setRoot(tree.path("gone"), &error));
    EXPECT_EQ(error, QStringLiteral("无法转到“%1”：没有这个文件夹。").arg(tree.path("gone")));
    EXPECT_EQ(l.Root(), tree.root());
    EXPECT_EQ(l.count(), 1);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ListFixture, SpecialNameShowsComputerAndRootReadsItsParsingName)
{
    auto &l = make();
    QSignalSpy spy(&l, &TShellListView::Onpathchange);
    ASSERT_TRUE(l.setRoot(QStringLiteral("rfMyComputer")));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(l.Root(), ClassIds::Computer);
    ASSERT_TRUE(waitLoaded(l));
    // Volumes sort by the shared sort column (total size), so "/" may be anywhere.
    QStringList volumes;
    for (int i = 0; i < l.count(); ++i)
        volumes << l.FolderAt(i)->ParsingName();
    EXPECT_TRUE(volumes.contains(QStringLiteral("/")));
    EXPECT_EQ(l.columnHeader(0), QStringLiteral("名称"));
}

TEST_F(ListFixture, DefaultColumnsSortByTypeWithArrowAndHeaderClicksFlipAndMove)
{
    tree.folder("zeta");
    tree.folder("alpha");
    tree.file("b.txt");
    tree.file("a.png");
    tree.file("c.txt");
    auto &l = make();
    ASSERT_TRUE(l.setRoot(tree.root()));
    // The arrow waits for the first row: a folder whose first item is virtual shows none. A
    // busy machine lets the small folder's reading outlast the list's short wait.
    ASSERT_TRUE(waitLoaded(l));
    ASSERT_EQ(l.columns().size(), 4u);
    EXPECT_EQ(l.columnHeader(0), QStringLiteral("名称"));
    EXPECT_EQ(l.columnHeader(2), QStringLiteral("类型 ↑"));
    // Folders first, then by type, then by name.
    QStringList ascending = names();
    EXPECT_EQ(ascending.mid(0, 2), (QStringList { "alpha", "zeta" }));
    EXPECT_EQ(ascending.mid(2).size(), 3);
    EXPECT_EQ(ascending.indexOf("b.txt") + 1, ascending.indexOf("c.txt"));

    l.headerClick(2);
    EXPECT_EQ(l.columnHeader(2), QStringLiteral("类型 ↓"));
    QStringList descending = names();
    EXPECT_EQ(descending.mid(0, 2), (QStringList { "zeta", "alpha" }));
    QStringList files = ascending.mid(2);
    std::reverse(files.begin(), files.end());
    EXPECT_EQ(descending.mid(2), files);

    l.headerClick(0);
    EXPECT_EQ(l.columnHeader(0), QStringLiteral("名称 ↑"));
    EXPECT_EQ(l.columnHeader(2), QStringLiteral("类型"));
    EXPECT_EQ(names(), (QStringList { "alpha", "zeta", "a.png", "b.txt", "c.txt" }));
}

TEST_F(ListFixture, ColumnStateIsWrittenOnlyFromReportView)
{
    tree.file("x");
    {
        auto &l = make();
        l.setRoot(tree.root());
        l.headerClick(1);
        l.setViewStyle(TShellListView::ViewStyle::vsList);
        list.reset();
    }
    EXPECT_FALSE(QFile::exists(settings.path("config.ini")));
    {
        auto &l = make();
        l.setRoot(tree.root());
        l.headerClick(1);
        l.reportView()->setColumnWidth(0, 321);
        list.reset();
    }
    IniFile ini(settings.path("config.ini"));
    EXPECT_EQ(ini.readInteger("columns", "columnswidth0", 0), 321);
    EXPECT_EQ(ini.readInteger("columns", "sortindex", -1), 1);
    EXPECT_EQ(ini.readInteger("columns", "sorttype", -1), 1);
    // The next list reads the widths back.
    auto &again = make();
    again.setRoot(tree.root());
    EXPECT_EQ(again.reportView()->columnWidth(0), 321);
    EXPECT_EQ(again.columnHeader(1), QStringLiteral("大小 ↑"));
}

TEST_F(ListFixture, VirtualFirstItemSortsByNameWithoutArrow)
{
    auto &l = make();
    ASSERT_TRUE(l.setRoot(QStringLiteral("rfDesktop")));
    ASSERT_TRUE(waitLoaded(l));
    EXPECT_TRUE(TShellListView::FirstItemIsVirtual());
    for (int p = 0; p < int(l.columns().size()); ++p)
        EXPECT_FALSE(l.columnHeader(p).endsWith(QStringLiteral("↑"))) << p;
    ASSERT_GE(l.count(), 3);
    EXPECT_EQ(l.FolderAt(0)->ParsingName(), ClassIds::Computer);
}

TEST_F(ListFixture, IncrementalSearchFindsPrefixesAsciiCaseBlind)
{
    tree.file("Apple.txt");
    tree.file("banana.txt");
    tree.file("Zebra.txt");
    auto &l = make();
    l.headerClick(0); // by name
    l.setRoot(tree.root());
    ASSERT_EQ(names(), (QStringList { "Apple.txt", "banana.txt", "Zebra.txt" }));
    EXPECT_EQ(l.findRow("zeb", 0, false), 2);
    EXPECT_EQ(l.findRow("APP", 1, true), 0);
    EXPECT_EQ(l.findRow("APP", 1, false), -1);
    EXPECT_EQ(l.findRow("", 0, true), -1);
    EXPECT_EQ(l.findRow("q", 0, true), -1);
}

// Typing finds a row by what it shows, also a name shown otherwise than its bytes read
// as UTF-8 (a GBK name from an archive); rows are passed over by their first bytes.
TEST_F(ListFixture, IncrementalSearchFindsNamesByWhatTheyShow)
{
    const QByteArray gbk("\xce\xc4\xbc\xfe.txt"); // "文件.txt" in GBK
    tree.file(FileName::decode(QByteArray("\xe6\x96\x87\xe6\xa1\xa3.txt"))); // "文档.txt" in UTF-8
    const int fd
        = ::open((FileName::encode(tree.root()) + "/" + gbk).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    tree.file(QStringLiteral("Ärger.txt"));
    tree.file(QStringLiteral("apple.txt"));
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names().size(), 4);
    auto shownRow = [&](const QString &name) {
        for (int r = 0; r < l.count(); ++r)
            if (l.model()->index(r, 0).data().toString() == name)
                return r;
        ADD_FAILURE() << "no row shows " << name.toStdString();
        return -2;
    };
    const struct
    {
        const char *typed;
        const char *expected;
    } cases[] = { { "文件", "文件.txt（GBK）" }, { "文档", "文档.txt" }, { "Ä", "Ärger.txt" }, { "A", "apple.txt" } };
    for (const auto &c : cases)
        EXPECT_EQ(l.findRow(QString::fromUtf8(c.typed), 0, true), shownRow(QString::fromUtf8(c.expected))) << c.typed;
    EXPECT_EQ(l.findRow(QStringLiteral("文本"), 0, true), -1);
}

TEST_F(ListFixture, AddFolderVetoAndHiddenItems)
{
    tree.file(".hidden");
    tree.file("keep.txt");
    tree.file("drop.txt");
    auto &l = make();
    l.setOnAddFolder([](TShellFolder *item, bool &canAdd) { canAdd = item->ShownName() != "drop.txt"; });
    l.setRoot(tree.root());
    QStringList shown = names();
    shown.sort();
    EXPECT_EQ(shown, (QStringList { ".hidden", "keep.txt" }));
}

TEST_F(ListFixture, ReloadKeepsSelectionAndSeesNewFiles)
{
    tree.file("a.txt");
    tree.file("b.txt");
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_TRUE(waitLoaded(l));
    l.selectRow(1, true);
    tree.file("0.txt");
    QSignalSpy spy(&l, &TShellListView::Onpathchange);
    l.Reload();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(names(), (QStringList { "0.txt", "a.txt", "b.txt" }));
    EXPECT_EQ(l.selectedRows(), std::vector<int> { 2 });
}

TEST_F(ListFixture, ReloadOfARemovedFolderShowsItsNearestParentThatExists)
{
    tree.file("kept/gone/deeper/x.txt");
    auto &l = make();
    ASSERT_TRUE(l.setRoot(tree.path("kept/gone/deeper")));
    ASSERT_TRUE(waitLoaded(l));
    QDir(tree.path("kept/gone")).removeRecursively();
    QSignalSpy gone(&l, &TShellListView::folderGone);
    l.Reload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone.count() == 1; }, 10000));
    EXPECT_EQ(gone[0][0].toString(), tree.path("kept/gone/deeper"));
    EXPECT_EQ(gone[0][1].toString(), tree.path("kept"));
    EXPECT_EQ(l.Root(), tree.path("kept"));
    EXPECT_EQ(names(), QStringList {});
    EXPECT_TRUE(l.placeholderText().isEmpty());
}

TEST_F(ListFixture, OddNamesShowAndSort)
{
    const QStringList odd
        = { "with space.txt", "quote'\"s.txt", "new\nline.txt", "中文名.txt", "$dollar;.txt", "-dash.txt" };
    for (const QString &n : odd)
        tree.file(n, "x");
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    QStringList shown = names();
    EXPECT_EQ(shown.size(), odd.size());
    for (const QString &n : odd)
        EXPECT_TRUE(shown.contains(n)) << n.toStdString();
    for (int i = 0; i < l.count(); ++i)
        EXPECT_EQ(l.FolderAt(i)->ParsingName(), tree.path(l.FolderAt(i)->ShownName()));
    // The model answers every visible text without touching rows it does not show.
    EXPECT_EQ(l.model()->data(l.model()->index(0, 2), Qt::DisplayRole).toString().isEmpty(), false);
}

// A drag's text, for a terminal or a text field, names each file as the list shows it on a line of
// its own (a name's line break would start a line a terminal runs); its addresses hold the bytes.
TEST_F(ListFixture, ADragsTextShowsEachNameOnALineOfItsOwn)
{
    const QList<QByteArray> names { "\xd6\xd0.txt", "\xff\xf0\x9f\x93\x82\xa0", "new\nline; touch HACKED", "a\\b" };
    for (const QByteArray &name : names) {
        const QByteArray path = FileName::encode(tree.root()) + "/" + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << name.toHex().toStdString();
        ::close(fd);
    }
    auto &l = make();
    ASSERT_TRUE(l.setRoot(tree.root()));
    ASSERT_TRUE(waitLoaded(l));
    QModelIndexList rows;
    QStringList shown;
    for (int row = 0; row < l.count(); ++row) {
        rows << l.model()->index(row, 0);
        shown << NameDisplay::shown(l.FolderAt(row)->ParsingName());
    }
    ASSERT_EQ(rows.size(), names.size());
    std::unique_ptr<QMimeData> mime(l.model()->mimeData(rows));
    EXPECT_EQ(mime->text().toStdString(), shown.join('\n').toStdString());
    const QStringList lines = mime->text().split('\n');
    ASSERT_EQ(lines.size(), names.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(NameDisplay::fromShown(lines[i]), l.FolderAt(int(i))->ParsingName());
        EXPECT_EQ(mime->urls().value(i).toEncoded(), ClipboardFiles::uriOf(l.FolderAt(int(i))->ParsingName()));
    }
}

TEST_F(ListFixture, GoUpClimbsToComputerThenDesktopThenStops)
{
    auto &l = make();
    ASSERT_TRUE(l.setRoot(QStringLiteral("/")));
    l.GoUp();
    EXPECT_EQ(l.Root(), ClassIds::Computer);
    l.GoUp();
    EXPECT_EQ(l.Root(), ClassIds::Desktop);
    QSignalSpy spy(&l, &TShellListView::Onpathchange);
    l.GoUp();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(ListFixture, ShownListCanBeDestroyedInEveryViewStyle)
{
    tree.file("a.txt");
    for (auto style : { TShellListView::ViewStyle::vsReport, TShellListView::ViewStyle::vsIcon }) {
        auto &l = make();
        l.setRoot(tree.root());
        l.setViewStyle(style);
        l.show();
        QCoreApplication::processEvents();
        list.reset(); // the views ask for headers and rows while they go
    }
    SUCCEED();
}

TEST_F(ListFixture, NamesSortByNumberValueWithoutCaseAndLongNamesAfterTheirPrefixes)
{
    const QStringList expected
        = { "A1.txt", "a9.txt", "a10.txt", "b.txt", "report-0123456789abcdef.txt", "report-0123456789abcdefg.txt" };
    for (const QString &n : expected)
        tree.file(n);
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    EXPECT_EQ(names(), expected);
    l.headerClick(0);
    QStringList reversed = expected;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(names(), reversed);
}

namespace {

// Counts what the model tells its views.
struct ModelSignals
{
    explicit ModelSignals(QAbstractItemModel *model)
    {
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex &, int first, int last) {
            ++insertions;
            inserted += last - first + 1;
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex &, int first, int last) {
            ++removals;
            removed += last - first + 1;
        });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
    }
    int resets = 0, insertions = 0, inserted = 0, removals = 0, removed = 0, layouts = 0;
};

} // namespace

// Reading, stat for the sort column and sorting ran on the user-interface thread: the
// window froze while a large folder loaded.
TEST_F(ListFixture, ALargeFolderArrivesInBatchesWhileTheWindowGoesOnAndEndsSorted)
{
    const int files = 30000;
    for (int i = 0; i < files; ++i)
        QFile(tree.path(QStringLiteral("f%1.txt").arg(i))).open(QIODevice::WriteOnly);
    auto &l = make();
    l.headerClick(1); // by size: a stat for every row
    l.show();
    ModelSignals seen(l.model());
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(1);
    QSignalSpy finished(&l, &TShellListView::loadFinished);
    ASSERT_TRUE(l.setRoot(tree.root()));
    EXPECT_TRUE(l.isLoading());
    EXPECT_LT(l.count(), files);
    EXPECT_TRUE(l.findChild<QLabel *>(QStringLiteral("loading"))->isVisible());
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_GT(ticks, 0); // the event loop turned while the folder was read
    EXPECT_FALSE(l.findChild<QLabel *>(QStringLiteral("loading"))->isVisible());
    EXPECT_EQ(l.count(), files);
    EXPECT_GE(seen.insertions, 2);
    EXPECT_EQ(seen.inserted, files);
    EXPECT_EQ(seen.layouts, 1); // the sorted order, swapped in once
    // All sizes are 0: the order is the names', numbers by value.
    EXPECT_EQ(l.FolderAt(0)->ShownName(), QStringLiteral("f0.txt"));
    EXPECT_EQ(l.FolderAt(1)->ShownName(), QStringLiteral("f1.txt"));
    EXPECT_EQ(l.FolderAt(files - 1)->ShownName(), QStringLiteral("f%1.txt").arg(files - 1));
}

// Every change from the watcher was a full reset: the selection, the current row and the
// scroll position were lost.
TEST_F(ListFixture, ARefreshInsertsAndRemovesRowsAndKeepsTheSelectionAndTheCurrentRow)
{
    for (const char *n : { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" })
        tree.file(n);
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names(), (QStringList { "a.txt", "b.txt", "c.txt", "d.txt", "e.txt" }));
    l.selectRow(3, true); // d.txt
    TShellFolder *d = l.FolderAt(3);
    QFile::remove(tree.path("b.txt"));
    tree.file("0.txt");
    tree.file("cc.txt");
    ModelSignals seen(l.model());
    l.Reload();
    EXPECT_EQ(names(), (QStringList { "0.txt", "a.txt", "c.txt", "cc.txt", "d.txt", "e.txt" }));
    EXPECT_EQ(seen.resets, 0);
    EXPECT_EQ(seen.removed, 1);
    EXPECT_EQ(seen.inserted, 2);
    EXPECT_EQ(l.selectedRows(), std::vector<int> { 4 });
    EXPECT_EQ(l.currentRow(), 4);
    EXPECT_EQ(l.FolderAt(4), d); // the row's item itself stays
}

// A folder that cannot be read showed an empty list without a word.
TEST_F(ListFixture, AnUnreadableFolderSaysSoInTheListsPlace)
{
    const QString locked = makeUnreadable(tree.folder("locked"));
    tree.file("open/a.txt");
    auto &l = make();
    l.show();
    {
        Unprivileged user(tree.root());
        ASSERT_TRUE(l.setRoot(locked));
        ASSERT_TRUE(waitLoaded(l));
    }
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.placeholderText(), QStringLiteral("无法读取此文件夹：权限不足"));
    auto *label = l.findChild<QLabel *>(QStringLiteral("placeholder"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), l.placeholderText());
    ASSERT_TRUE(l.setRoot(tree.path("open")));
    EXPECT_EQ(names(), QStringList { "a.txt" });
    EXPECT_FALSE(label->isVisible());
}

// Switching to the details view cleared the selection.
TEST_F(ListFixture, SwitchingToTheDetailsViewKeepsTheSelection)
{
    for (const char *n : { "a.txt", "b.txt", "c.txt" })
        tree.file(n);
    list = std::make_unique<TShellListView>();
    auto &l = *list;
    l.headerClick(0);
    l.setViewStyle(TShellListView::ViewStyle::vsList);
    l.setRoot(tree.root());
    ASSERT_EQ(names(), (QStringList { "a.txt", "b.txt", "c.txt" }));
    l.selectRow(0, true);
    l.selectRow(2, true);
    l.setViewStyle(TShellListView::ViewStyle::vsReport);
    EXPECT_EQ(l.columns().size(), 4u);
    EXPECT_EQ(l.selectedRows(), (std::vector<int> { 0, 2 }));
    l.setViewStyle(TShellListView::ViewStyle::vsIcon);
    EXPECT_EQ(l.selectedRows(), (std::vector<int> { 0, 2 }));
}

// Going up showed the parent with nothing selected.
TEST_F(ListFixture, GoingUpSelectsTheFolderWeCameFrom)
{
    for (const char *n : { "alpha", "beta", "gamma" })
        tree.folder(n);
    auto &l = make();
    l.setRoot(tree.path("beta"));
    ASSERT_TRUE(waitLoaded(l));
    l.GoUp();
    ASSERT_TRUE(waitLoaded(l));
    EXPECT_EQ(l.Root(), tree.root());
    ASSERT_EQ(l.selectedRows().size(), 1u);
    EXPECT_EQ(l.SelectedShellItem()->ShownName(), QStringLiteral("beta"));
    EXPECT_EQ(l.FolderAt(l.currentRow())->ShownName(), QStringLiteral("beta"));
}

// The default 100-pixel columns cut the date and a typical name in the CJK font.
TEST_F(ListFixture, DefaultColumnsShowADateAndATypicalNameWholeAndStoredWidthsWin)
{
    tree.file("2026 年度项目计划书（修订版）.docx", "x");
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names().size(), 1);
    const QFontMetrics metrics = l.reportView()->fontMetrics();
    const QModelIndex name = l.model()->index(0, 0);
    const QModelIndex date = l.model()->index(0, 3);
    EXPECT_GT(l.reportView()->columnWidth(0), metrics.horizontalAdvance(name.data().toString()) + 16);
    EXPECT_GT(l.reportView()->columnWidth(3), metrics.horizontalAdvance(date.data().toString()));
    EXPECT_GT(l.reportView()->columnWidth(3), metrics.horizontalAdvance(QStringLiteral("2026/12/28 22:58")));
    list.reset(); // writes config.ini from the report view

    IniFile ini(settings.path("config.ini"));
    ASSERT_TRUE(ini.writeSection("columns", { { "columnswidth3", "77" } }));
    TShellListView::loadColumnSettings();
    auto &again = make();
    again.setRoot(tree.root());
    EXPECT_EQ(again.reportView()->columnWidth(3), 77);
}

// The layout asks for grid lines in the details view; none were drawn.
TEST_F(ListFixture, TheDetailsViewDrawsGridLinesWhenAsked)
{
    tree.file("a.txt");
    tree.file("b.txt");
    auto &l = make();
    l.setRoot(tree.root());
    l.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&l));
    ASSERT_EQ(names().size(), 2);
    const QRect first = l.reportView()->visualRect(l.model()->index(0, 1));
    auto lineColour = [&] {
        const QImage image = l.reportView()->viewport()->grab().toImage();
        return image.pixelColor(first.center().x(), first.bottom());
    };
    const QColor plain = lineColour();
    l.setGridLines(true);
    const QColor grid = lineColour();
    EXPECT_LT(grid.lightness(), plain.lightness());
}

namespace {

QStringList sortedFileNames(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The window applies what the reader worked out against the rows it was given: rows
// that go in many scattered places, new ones, and a row renamed while the reader ran
// must still end as the folder is, each kept row with its own item and selection.
TEST_F(ListFixture, ARefreshOfALargeFolderWithScatteredChangesAndARenameWhileItRunsEndsAsTheFolderIs)
{
    for (int i = 0; i < 3000; ++i)
        tree.file(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names().size(), 3000);
    TShellFolder *first = l.FolderAt(1), *second = l.FolderAt(2), *current = l.FolderAt(501);
    TShellFolder *renamed = l.FolderAt(10);
    l.selectRow(1, true);
    l.selectRow(2, true);
    l.selectRow(501, true);
    ASSERT_EQ(l.currentRow(), 501);
    for (int i = 0; i < 3000; i += 40) // 75 rows apart from one another
        ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')))));
    for (const char *n : { "e5.txt", "f0001a.txt", "g0001.txt" })
        tree.file(n);
    ModelSignals seen(l.model());
    QSignalSpy finished(&l, &TShellListView::loadFinished);
    // Every reader is held, so the refresh is still to run when the row is renamed: a
    // refresh that a busy machine let end within the list's short wait would test nothing.
    Semaphore readersHeld, readersFree;
    constexpr int kHolds = 16; // more than the readers there are; the rest wait in the queue
    for (int i = 0; i < kHolds; ++i)
        WorkerThreads::readers().start([&] {
            readersHeld.release();
            readersFree.acquire();
        });
    readersHeld.acquire();
    l.Reload();
    ASSERT_TRUE(l.isLoading());
    l.Edit(10, QStringLiteral("h-renamed.txt"));
    readersFree.release(kHolds);
    ASSERT_TRUE(waitLoaded(l));
    EXPECT_EQ(names(), sortedFileNames(tree.root()));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(seen.resets, 0);
    EXPECT_EQ(l.FolderAt(l.count() - 1), renamed);
    EXPECT_EQ(renamed->ShownName(), QStringLiteral("h-renamed.txt"));
    const std::vector<int> selected = l.selectedRows();
    ASSERT_EQ(selected.size(), 3u);
    EXPECT_EQ(l.FolderAt(selected[0]), first);
    EXPECT_EQ(l.FolderAt(selected[1]), second);
    EXPECT_EQ(l.FolderAt(selected[2]), current);
    EXPECT_EQ(l.FolderAt(l.currentRow()), current);
}

// A veto works on the rows the reader sorted: large folders arrive in batches and are
// put in order afterwards, refreshes bring new items that the veto may refuse.
TEST_F(ListFixture, AVetoLeavesItsItemsOutOfALargeFolderAndOfItsRefreshes)
{
    for (int i = 0; i < 2500; ++i)
        tree.file(QStringLiteral("%1%2.txt").arg(i % 5 ? "keep" : "skip").arg(i, 4, 10, QLatin1Char('0')));
    auto &l = make();
    l.setOnAddFolder([](TShellFolder *item, bool &canAdd) { canAdd = !item->ShownName().startsWith("skip"); });
    l.headerClick(0);
    l.headerClick(0); // by name, descending
    ASSERT_FALSE(TShellListView::SortAscending());
    l.setRoot(tree.root());
    auto expected = [&] {
        QStringList kept = sortedFileNames(tree.root()).filter(QRegularExpression("^keep"));
        std::reverse(kept.begin(), kept.end());
        return kept;
    };
    EXPECT_EQ(names(), expected());
    tree.file("keep9999.txt");
    tree.file("skip9999.txt");
    QFile::remove(tree.path("keep0001.txt"));
    l.Reload();
    EXPECT_EQ(names(), expected());
}

// Names that the collation holds equal but for case take one order, and its reverse.
TEST_F(ListFixture, NamesEqualButForCaseSortTheSameWayEveryTime)
{
    for (const char *n : { "b.txt", "A.txt", "B.txt", "a.txt" })
        tree.file(n);
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    const QStringList ascending = names();
    EXPECT_EQ(ascending, (QStringList { "A.txt", "a.txt", "B.txt", "b.txt" }));
    l.headerClick(0);
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(names(), reversed);
}

// Rows that go leave empty places in the store, which is laid out again once most are
// empty; the rows, their items and the next refresh must not notice.
TEST_F(ListFixture, RefreshesAfterMostRowsWentStillFindEveryRow)
{
    for (int i = 0; i < 10000; ++i)
        tree.file(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0')));
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names().size(), 10000);
    TShellFolder *kept = l.FolderAt(9000);
    l.selectRow(9000, true);
    for (int i = 1000; i < 8000; ++i)
        QFile::remove(tree.path(QStringLiteral("f%1.txt").arg(i, 5, 10, QLatin1Char('0'))));
    l.Reload();
    EXPECT_EQ(names(), sortedFileNames(tree.root()));
    ASSERT_EQ(l.selectedRows(), std::vector<int> { 2000 });
    EXPECT_EQ(l.FolderAt(2000), kept);
    tree.file("f00500a.txt");
    QFile::remove(tree.path("f09999.txt"));
    l.headerClick(0); // descending: every row moves
    QStringList expected = sortedFileNames(tree.root());
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    ASSERT_EQ(l.selectedRows().size(), 1u);
    EXPECT_EQ(l.FolderAt(l.selectedRows().front()), kept);
}

// Painting a row made its size and date with an lstat on the user-interface thread; the
// reader's stat now makes them, so they show even once the folder cannot be searched.
TEST_F(ListFixture, SizeAndDateTextsComeFromTheReadersStatNotFromTheDisk)
{
    tree.file("open/a.txt", "12345");
    auto &l = make();
    l.headerClick(0);
    {
        Unprivileged user(tree.root());
        l.setRoot(tree.path("open"));
        ASSERT_EQ(names(), QStringList { "a.txt" });
    }
    ASSERT_TRUE(QFile::setPermissions(tree.path("open"), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    {
        Unprivileged user(tree.root());
        EXPECT_EQ(l.model()->index(0, 1).data().toString(), FileTypes::sizeText(5));
        EXPECT_FALSE(l.model()->index(0, 3).data().toString().isEmpty());
    }
    QFile::setPermissions(tree.path("open"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// With every row selected, each refresh that moved rows had the selection model follow
// every selected row on its own, which held the window for a second on a million rows.
// The selection now goes over by item: the same items stay selected, new rows are not,
// rows that went leave it, and the current row keeps its item.
TEST_F(ListFixture, ALargeSelectionFollowsItsItemsThroughRefreshesThatMoveRows)
{
    for (int i = 0; i < 3000; ++i)
        tree.file(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_EQ(names().size(), 3000);
    l.selectAll();
    l.selectRow(1500, true);
    TShellFolder *current = l.FolderAt(1500);
    for (int i = 7; i < 3000; i += 97)
        ASSERT_TRUE(QFile::remove(tree.path(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')))));
    for (const char *n : { "f0100a.txt", "f2000a.txt", "a.txt" })
        tree.file(n);
    auto selectedNames = [&] {
        QStringList out;
        for (int row : l.selectedRows())
            out << l.FolderAt(row)->ShownName();
        std::sort(out.begin(), out.end());
        return out;
    };
    l.Reload();
    ASSERT_EQ(names(), sortedFileNames(tree.root()));
    QStringList expected = sortedFileNames(tree.root());
    for (const char *n : { "f0100a.txt", "f2000a.txt", "a.txt" })
        expected.removeOne(QString::fromLatin1(n));
    EXPECT_EQ(selectedNames(), expected);
    EXPECT_EQ(l.FolderAt(l.currentRow()), current);
    EXPECT_LE(l.reportView()->selectionModel()->selection().size(), 4); // runs between the new rows

    l.headerClick(0); // descending: every row moves
    QStringList descending = sortedFileNames(tree.root());
    std::reverse(descending.begin(), descending.end());
    ASSERT_EQ(names(), descending);
    EXPECT_EQ(selectedNames(), expected);
    EXPECT_EQ(l.FolderAt(l.currentRow()), current);
    EXPECT_TRUE(l.reportView()->selectionModel()->isRowSelected(l.currentRow(), {}));
}

// The next folder opened scrolled as far down as the last one was: the views learnt that
// the rows went only when they laid them out again, after the new rows had come.
TEST_F(ListFixture, ANewFolderOpensAtItsTop)
{
    for (int i = 0; i < 3000; ++i) {
        tree.file(QStringLiteral("one/f%1.txt").arg(i));
        tree.file(QStringLiteral("two/g%1.txt").arg(i));
    }
    for (auto style : { TShellListView::ViewStyle::vsReport, TShellListView::ViewStyle::vsIcon }) {
        auto &l = make();
        l.setViewStyle(style);
        l.show();
        l.setRoot(tree.path("one"));
        ASSERT_TRUE(waitLoaded(l));
        l.currentView()->scrollToBottom();
        QScrollBar *bar = l.currentView()->verticalScrollBar();
        ASSERT_GT(bar->value(), 0);
        l.setRoot(tree.path("two"));
        ASSERT_TRUE(waitLoaded(l));
        QCoreApplication::processEvents(); // the views lay the rows out
        EXPECT_EQ(bar->value(), 0) << int(style);
    }
}

// A GBK name (as Windows archives write them) showed as Chinese but sorted after every
// other name: it sorts by what it shows, beside the UTF-8 names that read alike.
TEST_F(ListFixture, AGbkNameSortsAmongTheChineseNames)
{
    for (const char *n : { "a.txt", "z.txt", "你好吗.txt", "中文.txt" })
        tree.file(QString::fromUtf8(n));
    const int fd = ::open(
        (QFile::encodeName(tree.root()) + "/\xc4\xe3\xba\xc3.txt").constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    auto &l = make();
    l.headerClick(0);
    l.setRoot(tree.root());
    ASSERT_TRUE(waitLoaded(l));
    QStringList shown;
    for (int i = 0; i < l.count(); ++i)
        shown << l.model()->index(i, 0).data().toString();
    const qsizetype gbk = shown.indexOf(QStringLiteral("你好.txt（GBK）"));
    ASSERT_GE(gbk, 0) << shown.join(' ').toStdString();
    EXPECT_EQ(shown.indexOf(QStringLiteral("你好吗.txt")), gbk + 1) << shown.join(' ').toStdString();
}
