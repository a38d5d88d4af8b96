/*
 * Drives the text search of SearchWindow as a user would: it fills the fields, clicks the buttons
 * and reads back the result list and the status bar. The fixture builds a small tree of files on
 * disk and a window whose folder chooser is answered by the test. A search goes on after the click
 * and ends with searchEnded, so its results are checked after the event loop has run. The cases
 * cover the extension filter, refused input, the size limit, stopping, and delivery in batches.
 */
#include "vindle/SearchWindow.h"

#include "FakePrompts.h"
#include "TempTree.h"
#include "core/settings/AppPaths.h"
#include "widgets/TStatusBar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<QString, QString>>; // location, filename

class TextSearchWindow : public ::testing::Test
{
protected:
    // The overrides come before the window, so that it is built against the temporary folders. The
    // chooser reads m_chosen at each call, so a test can change the answer later. Three of the
    // four files hold the needle, and two of those, a.bat and x/b.txt, pass the extension list.
    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(m_settings.root());
        AppPaths::setIndexFolderOverride(m_settings.folder("index"));
        m_tree.file("a.bat", "the needle");
        m_tree.file("x/b.txt", "the needle");
        m_tree.file("x/plain", "the needle");
        m_tree.file("x/none.txt", "nothing here");
        form = std::make_unique<SearchWindow>([] { return std::vector<Volume> {}; });
        form->setFolderChooser([this](QWidget *) { return m_chosen; });
        m_chosen = m_tree.root();
        edit("Edit2")->setText("needle");
        edit("Edit3")->setText(".txt|.bat");
        control<QCheckBox>("CheckBox2")->setChecked(true);
        edit("Edit4")->setText("10");
    }
    void TearDown() override
    {
        // The window goes first, while the overrides still stand.
        form.reset();
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
    }

    // Both the object name and the type must match. A miss is recorded with EXPECT, since ASSERT
    // cannot be used in a function that returns a value, and the null goes back to the caller.
    template <typename T> T *control(const char *name) const
    {
        T *found = form->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit *edit(const char *name) const { return control<QLineEdit>(name); }

    Rows rows() const
    {
        Rows out;
        auto *model = qobject_cast<ResultListModel *>(control<QTableView>("ListView1")->model());
        const ResultList &list = model->resultlist();
        for (qsizetype i = 0; i < list.size(); ++i)
            out.emplace_back(list.location(i), list.filename(i));
        return out;
    }
    // Presses the text search's button; the search it starts ends before this returns true.
    bool search()
    {
        // The spy exists before the click, so it cannot miss the end. The result is false when no
        // search starts or it takes over ten seconds.
        QSignalSpy ended(form.get(), &SearchWindow::searchEnded);
        control<QPushButton>("Button2")->click();
        return ended.wait(10000);
    }
    QString status(int panel) const { return control<TStatusBar>("StatusBar1")->panelText(panel); }

    TempTree m_settings;
    TempTree m_tree;
    QString m_chosen;
    FakePrompts m_prompts;
    std::unique_ptr<SearchWindow> form;
};

} // namespace

TEST_F(TextSearchWindow, ListsMatchesPerExtensionAndReportsTheCount)
{
    QSignalSpy ended(form.get(), &SearchWindow::searchEnded);
    control<QPushButton>("Button2")->click();
    EXPECT_EQ(status(0), QString::fromUtf8("正在搜索..."));
    ASSERT_TRUE(ended.wait(10000));
    // The order follows the extension list, .txt before .bat, though a.bat lies higher in the
    // tree.
    const Rows expected = { { m_tree.path("x/"), "b.txt" }, { m_tree.root() + "/", "a.bat" } };
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(status(0), QString::fromUtf8("共有2个文件符合条件！"));
    EXPECT_EQ(status(1), QString());
    EXPECT_EQ(edit("Edit3")->selectedText(), ".txt|.bat");

    // Unticking drops the extension filter: x/plain joins the two, while x/none.txt lacks the
    // needle.
    control<QCheckBox>("CheckBox2")->click();
    ASSERT_TRUE(search());
    EXPECT_EQ(rows().size(), 3u) << "every file, also one without an extension";
    EXPECT_EQ(status(0), QString::fromUtf8("共有3个文件符合条件！"));
}

// Each case is refused before a search starts: a started one says "正在搜索..." before the click returns.
TEST_F(TextSearchWindow, NothingStartsWithoutAFolderOrText)
{
    // A finished search leaves two rows and a count, which a refused click must not touch.
    ASSERT_TRUE(search());
    const Rows before = rows();
    struct Case
    {
        QString folder;
        QString text;
    };
    const Case cases[]
        = { { QString(), "needle" }, { m_tree.path("missing"), "needle" }, { m_tree.root(), QString() } };
    for (const Case &c : cases) {
        m_chosen = c.folder;
        edit("Edit2")->setText(c.text);
        control<QPushButton>("Button2")->click();
        EXPECT_EQ(status(0), QString::fromUtf8("共有2个文件符合条件！"));
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(m_prompts.texts.isEmpty());
}

TEST_F(TextSearchWindow, ASizeLimitThatIsNoNumberIsAnError)
{
    edit("Edit4")->setText("zehn");
    control<QPushButton>("Button2")->click();
    ASSERT_EQ(m_prompts.texts.size(), 1);
    EXPECT_EQ(m_prompts.texts[0], "'zehn' is not a valid floating point value");
    EXPECT_EQ(status(0), QString()) << "no search started";

    // The limit in megabytes, and a file of exactly the limit takes part: the
    // needles are 10 bytes, 0.00001 MB is 10 bytes, 0.000009 MB 9.
    m_prompts.clear();
    // With 2^20 bytes to the megabyte, 4096 MB is 2^32 bytes, which would wrap to 0 in 32 bits and
    // find nothing.
    const struct
    {
        const char *limit;
        size_t rows;
    } limits[] = { { "4096", 2 }, { "0.00001", 2 }, { "0.000009", 0 } };
    for (const auto &l : limits) {
        edit("Edit4")->setText(l.limit);
        ASSERT_TRUE(search()) << l.limit;
        EXPECT_EQ(rows().size(), l.rows) << l.limit;
    }
    EXPECT_TRUE(m_prompts.texts.isEmpty());
}

// A stop says so, with what was found before it; what the search still had is dropped.
TEST_F(TextSearchWindow, AStoppedSearchAddsNothingMore)
{
    QSignalSpy ended(form.get(), &SearchWindow::searchEnded);
    control<QPushButton>("Button2")->click();
    // No event loop runs between the two clicks, so the window has taken no results yet.
    control<QPushButton>("Button3")->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(0), QString::fromUtf8("已停止，找到0个文件。"));
    EXPECT_EQ(status(1), QString());

    // Part-way through a search of many files.
    for (int i = 0; i < 3000; ++i)
        m_tree.file(QString("many/d%1/f%2.txt").arg(i % 50).arg(i), "the needle");
    QSignalSpy again(form.get(), &SearchWindow::searchEnded);
    control<QPushButton>("Button2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!rows().empty() || !again.isEmpty(), 10000);
    control<QPushButton>("Button3")->click();
    const Rows atStop = rows();
    // The wait counts just signals that arrive during it, so an end that came earlier is accepted
    // by the second half.
    ASSERT_TRUE(again.wait(10000) || !again.isEmpty());
    QTest::qWait(100);
    EXPECT_EQ(rows(), atStop);
    // 3002 is the 3000 new files plus a.bat and x/b.txt. With all of them listed the search may
    // have ended by itself, with the other text.
    if (atStop.size() < 3002u) {
        EXPECT_EQ(status(0), QString::fromUtf8("已停止，找到%1个文件。").arg(atStop.size()));
    }
    // A stop once the search has ended changes nothing.
    const QString last = status(0);
    control<QPushButton>("Button3")->click();
    EXPECT_EQ(status(0), last);
}

// The window takes what the search's threads found in batches: a search of thousands of files
// that all match reaches it in a few takes, not an event for each file.
TEST_F(TextSearchWindow, ResultsReachTheWindowInBatches)
{
    for (int i = 0; i < 4000; ++i)
        m_tree.file(QString("many/d%1/f%2.txt").arg(i % 40).arg(i), "the needle");
    auto *model = control<QTableView>("ListView1")->model();
    int inserts = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, form.get(), [&] { ++inserts; });
    ASSERT_TRUE(search());
    EXPECT_EQ(rows().size(), 4002u);
    EXPECT_EQ(status(0), QString::fromUtf8("共有4002个文件符合条件！"));
    // One insert per file would give 4002; staying below 400 means more than ten rows per insert
    // on average.
    EXPECT_LT(inserts, 400);
}
