#include "vindle/SearchWindow.h"

#include "core/settings/AppPaths.h"
#include "widgets/TStatusBar.h"
#include "FakePrompts.h"
#include "TempTree.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Rows = std::vector<std::pair<QString, QString>>; // location, filename

class TextSearchWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(m_settings.root());
        AppPaths::setIndexFolderOverride(m_settings.folder("index"));
        m_tree.file("a.bat", "the needle");
        m_tree.file("x/b.txt", "the needle");
        m_tree.file("x/plain", "the needle");
        m_tree.file("x/none.txt", "nothing here");
        form = std::make_unique<SearchWindow>([] { return std::vector<Volume>{}; });
        form->setFolderChooser([this](QWidget *) { return m_chosen; });
        m_chosen = m_tree.root();
        form->Edit2->setText("needle");
        form->Edit3->setText(".txt|.bat");
        form->CheckBox2->setChecked(true);
        form->Edit4->setText("10");
    }
    void TearDown() override
    {
        form.reset();
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
    }

    Rows rows() const
    {
        Rows out;
        const ResultList &list = form->results()->resultlist();
        for (qsizetype i = 0; i < list.size(); ++i)
            out.emplace_back(list.location(i), list.filename(i));
        return out;
    }
    bool waitForEnd()
    {
        QPointer<TextSearchThread> thread = form->m_textThread;
        for (int i = 0; i < 500 && thread; ++i)
            QTest::qWait(10);
        QCoreApplication::processEvents();
        return !thread;
    }
    QString status(int panel) const { return form->StatusBar1->panelText(panel); }

    TempTree m_settings;
    TempTree m_tree;
    QString m_chosen;
    FakePrompts m_prompts;
    std::unique_ptr<SearchWindow> form;
};

} // namespace

TEST_F(TextSearchWindow, ListsMatchesPerExtensionAndReportsTheCount)
{
    form->Button2Click();
    EXPECT_EQ(status(0), QString::fromUtf8("正在搜索..."));
    ASSERT_TRUE(waitForEnd());
    const Rows expected = {{m_tree.path("x/"), "b.txt"}, {m_tree.root() + "/", "a.bat"}};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(form->resultcount, 2);
    EXPECT_EQ(status(0), QString::fromUtf8("共有2个文件符合条件！"));
    EXPECT_EQ(status(1), QString());
    EXPECT_EQ(form->Edit3->selectedText(), ".txt|.bat");

    form->CheckBox2->setChecked(false);
    form->Button2Click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(rows().size(), 3u) << "every file, also one without an extension";
    EXPECT_EQ(status(0), QString::fromUtf8("共有3个文件符合条件！"));
}

TEST_F(TextSearchWindow, NothingStartsWithoutAFolderOrText)
{
    form->Button2Click();
    ASSERT_TRUE(waitForEnd());
    const Rows before = rows();
    struct Case { QString folder; QString text; };
    const Case cases[] = {{QString(), "needle"}, {m_tree.path("missing"), "needle"}, {m_tree.root(), QString()}};
    for (const Case &c : cases) {
        m_chosen = c.folder;
        form->Edit2->setText(c.text);
        form->Button2Click();
        EXPECT_FALSE(form->textSearchRunning());
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(status(0), QString::fromUtf8("共有2个文件符合条件！"));
    }
    EXPECT_TRUE(m_prompts.texts.isEmpty());
}

TEST_F(TextSearchWindow, ASizeLimitThatIsNoNumberIsAnError)
{
    form->Edit4->setText("zehn");
    form->Button2Click();
    ASSERT_EQ(m_prompts.texts.size(), 1);
    EXPECT_EQ(m_prompts.texts[0], "'zehn' is not a valid floating point value");
    EXPECT_FALSE(form->textSearchRunning());

    m_prompts.clear();
    form->Edit4->setText("4096");
    form->Button2Click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(form->sizelimit, qint64(4096) << 20);
    EXPECT_TRUE(m_prompts.texts.isEmpty());
}

TEST_F(TextSearchWindow, AStoppedSearchAddsNothingMore)
{
    form->Button2Click();
    form->Button3Click();
    ASSERT_TRUE(waitForEnd());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(status(0), QString::fromUtf8("正在搜索..."));
}
