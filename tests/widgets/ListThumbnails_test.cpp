#include "widgets/ListThumbnails.h"

#include "ListLoad.h"
#include "TempTree.h"
#include "widgets/TShellListView.h"
#include "widgets/ThumbnailProvider.h"

#include <QDateTime>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Says yes to every ".jpg" and records each wish; the test answers for it.
class ScriptedProvider final : public ThumbnailProvider
{
public:
    bool handles(const QString &fileName) const override { return fileName.endsWith(".jpg"); }
    void want(quint64 wish, const std::vector<QString> &paths, QSize box) override
    {
        wishes.push_back({ wish, paths, box });
    }
    void answer(const QString &path, QColor colour, QSize size = QSize(32, 24))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        emit ready(wishes.back().wish, path, image);
    }
    struct Wish
    {
        quint64 wish;
        std::vector<QString> paths;
        QSize box;
    };
    std::vector<Wish> wishes;
};

QString nameOf(const QString &path)
{
    return path.section('/', -1);
}

class Thumbnails : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<TShellListView>();
        list->resize(600, 400);
        list->setViewStyle(TShellListView::ViewStyle::vsIcon);
        list->setThumbnailProvider(&provider);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    void TearDown() override { list->setThumbnailProvider(nullptr); }

    // The wish asked once the event loop turned, waiting for one with files in it.
    const ScriptedProvider::Wish &settledWish()
    {
        QCoreApplication::processEvents();
        QTest::qWait(20);
        return provider.wishes.back();
    }
    QImage iconOf(int row) const { return list->iconForRow(row).pixmap(QSize(32, 32)).toImage(); }

    TempTree tree;
    ScriptedProvider provider;
    std::unique_ptr<TShellListView> list;
};

} // namespace

// The rows on screen are asked for first, in their order, then the next screenful and the
// one before; folders and files of other kinds are never asked for. A picture that came
// stands in the row's place; the others keep their type icons.
TEST_F(Thumbnails, TheRowsOnScreenFirstAndOnlyPictures)
{
    tree.folder("子文件夹.jpg");
    tree.file("说明.txt");
    for (int i = 0; i < 400; ++i)
        tree.file(QString("照片 %1.jpg").arg(i, 3, 10, QChar('0')));
    ASSERT_TRUE(shownAndLoaded(*list, tree.root()));
    const auto &wish = settledWish();
    ASSERT_FALSE(wish.paths.empty());
    EXPECT_EQ(wish.box, QSize(32, 32) * list->devicePixelRatioF());
    for (const QString &path : wish.paths)
        EXPECT_TRUE(nameOf(path).startsWith(QStringLiteral("照片"))) << path.toStdString();
    // Sorted by name after the folder: the screen holds the first rows.
    const QListView *view = list->iconView();
    int onScreen = 0; // the last row on screen; the folder is row 0
    while (onScreen + 1 < list->count()
        && view->visualRect(list->model()->index(onScreen + 1, 0)).intersects(view->viewport()->rect()))
        ++onScreen;
    ASSERT_GT(onScreen, 10);
    EXPECT_EQ(nameOf(wish.paths.front()), QStringLiteral("照片 000.jpg"));
    ASSERT_LT(onScreen, int(wish.paths.size()));
    EXPECT_EQ(nameOf(wish.paths[size_t(onScreen - 1)]), list->pathAt(onScreen).section('/', -1));
    EXPECT_LE(int(wish.paths.size()), 3 * (onScreen + 1)) << "a screenful either way at most";

    const int row = rowNamed(*list, QStringLiteral("照片 001.jpg"));
    const QImage before = iconOf(row);
    provider.answer(tree.path(QStringLiteral("照片 001.jpg")), Qt::red);
    const QImage after = iconOf(row);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.pixelColor(after.width() / 2, after.height() / 2), QColor(Qt::red));
    EXPECT_EQ(iconOf(rowNamed(*list, QStringLiteral("照片 002.jpg"))), before) << "not yet come: the type icon";
    // What came is not asked for again.
    list->iconView()->viewport()->update();
    for (const QString &path : settledWish().paths)
        EXPECT_NE(nameOf(path), QStringLiteral("照片 001.jpg"));

    // Scrolled to the end: the last rows are wanted now, the first no more.
    list->iconView()->scrollToBottom();
    const auto &scrolled = settledWish();
    ASSERT_FALSE(scrolled.paths.empty());
    EXPECT_EQ(std::count(scrolled.paths.begin(), scrolled.paths.end(), tree.path(QStringLiteral("照片 399.jpg"))), 1);
    EXPECT_EQ(std::count(scrolled.paths.begin(), scrolled.paths.end(), tree.path(QStringLiteral("照片 000.jpg"))), 0);
}

// Another folder drops every wish and every answer still to come; the list and details
// views ask for nothing; a picture that changed on disk is asked for anew.
TEST_F(Thumbnails, FolderViewsAndChangedFilesAskAnew)
{
    tree.file("a/one.jpg");
    tree.file("b/two.jpg");
    ASSERT_TRUE(shownAndLoaded(*list, tree.path("a")));
    const quint64 first = settledWish().wish;
    ASSERT_EQ(settledWish().paths, std::vector<QString> { tree.path("a/one.jpg") });
    ASSERT_TRUE(shownAndLoaded(*list, tree.path("b")));
    const auto &next = settledWish();
    EXPECT_NE(next.wish, first);
    EXPECT_EQ(next.paths, std::vector<QString> { tree.path("b/two.jpg") });
    // A late answer for the folder left changes nothing.
    emit provider.ready(first, tree.path("a/one.jpg"), QImage(8, 8, QImage::Format_RGB32));
    EXPECT_EQ(list->thumbnails()->keptCount(), 0);

    provider.answer(tree.path("b/two.jpg"), Qt::green);
    EXPECT_EQ(list->thumbnails()->keptCount(), 1);
    list->setViewStyle(TShellListView::ViewStyle::vsReport);
    EXPECT_TRUE(settledWish().paths.empty());
    const QImage shown = list->iconForRow(0).pixmap(16, 16).toImage();
    EXPECT_TRUE(shown.isNull() || shown.pixelColor(8, 8) != QColor(Qt::green)) << "the type icon in the details";
    list->setViewStyle(TShellListView::ViewStyle::vsSmallIcon);
    EXPECT_TRUE(settledWish().paths.empty()) << "the picture is kept";
    EXPECT_EQ(settledWish().box, QSize(16, 16) * list->devicePixelRatioF());

    // Changed: read again by the refresh, asked for again.
    QFile file(tree.path("b/two.jpg"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.write("more") == 4);
    file.close();
    list->Reload();
    ASSERT_TRUE(waitLoaded(*list));
    EXPECT_EQ(settledWish().paths, std::vector<QString> { tree.path("b/two.jpg") });
}
