// What a screen reader reads of every window, through AT-SPI as Orca reads it, and what
// its user can do there with the actions it offers.
#include "AtSpiClient.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "MainWindowFixture.h"
#include "RecordingLauncher.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/TShellFolder.h"
#include "tarnwick/AboutWindow.h"
#include "tarnwick/FileListExportWindow.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/MappedTextView.h"
#include "vindle/SearchWindow.h"
#include "widgets/CategoryButtons.h"
#include "widgets/DialogPrompts.h"
#include "widgets/OpenWithDialog.h"
#include "widgets/PropertiesDialog.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QAccessible>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <random>

namespace {

using Node = AtSpiClient::Node;

// Roles a user acts on: each must say what it is.
const QStringList kControls { "push button", "toggle button", "check box", "radio button", "text", "password text",
    "combo box", "list", "table", "tree table", "tree", "page tab", "page tab list", "slider", "spin button",
    "menu item", "check menu item" };

// The controls on screen below node without a name, as "role at path".
QStringList unnamedControls(const Node &node)
{
    QStringList unnamed;
    for (const Node &n : AtSpiClient::findAll(node, [](const Node &n) {
             return kControls.contains(n.role()) && n.has("showing") && n.name().trimmed().isEmpty();
         }))
        unnamed << n.role() + " at " + n.path;
    return unnamed;
}

// The top node of a window of this process, by its caption.
std::optional<Node> windowNamed(const Node &application, const QString &caption)
{
    for (const Node &window : application.children())
        if (window.name() == caption)
            return window;
    return std::nullopt;
}

class ScreenReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        Volume system;
        system.mountPoint = machine.machine.folder("volumes/系统");
        system.label = QStringLiteral("系统");
        system.device = QStringLiteral("8:1");
        Volume data;
        data.mountPoint = machine.machine.folder("volumes/数据 盘");
        data.label = QStringLiteral("数据");
        data.device = QStringLiteral("8:2");
        machine.setVolumes({ system, data });
        documents = machine.machine.folder("home/文档");
        notes = machine.machine.file("home/说明.txt", "你好");
    }

    MainWindow &start()
    {
        MainWindow &form = machine.start();
        preview = std::make_unique<PreviewWindow>();
        form.setPreviewWindow(preview.get());
        auto *bar = control<TButtonGroup>(form, "ButtonGroup1");
        bar->addPath(documents);
        bar->addPath(notes);
        list = control<TShellListView>(form, "ShellListView1");
        EXPECT_TRUE(waitLoaded(*list));
        // The folder's figures are in the status line before it is read.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !control<TStatusBar>(form, "StatusBar1")->panelText(1).isEmpty(); }, 20000));
        return form;
    }

    Node readTree(const QString &window)
    {
        Node tree = reader.tree(window);
        EXPECT_EQ(reader.error().toStdString(), "");
        return tree;
    }

    MainWindowFixture machine;
    FakePrompts prompts;
    RecordingLauncher launcher;
    std::unique_ptr<PreviewWindow> preview;
    TShellListView *list = nullptr;
    AtSpiClient reader;
    QString documents;
    QString notes;
};

TEST_F(ScreenReader, TheMainWindowNamesEveryControlAndItsPanelsExposeTheirButtons)
{
    MainWindow &form = start();
    const Node tree = readTree("Tarnwick");
    const auto window = windowNamed(tree, "Tarnwick");
    ASSERT_TRUE(window) << "no window named Tarnwick";
    EXPECT_EQ(unnamedControls(*window).join(", ").toStdString(), "");

    // The tool bar's buttons by their commands, not their pictures.
    for (const char *command : { "后退", "前进", "向上", "大图标", "小图标", "列表", "详细信息", "剪切", "复制", "粘贴",
             "删除", "预览", "文件列表" }) {
        const auto button = AtSpiClient::findAll(*window, [&](const Node &n) {
            return (n.role() == "push button" || n.role() == "check box") && n.name() == QString::fromUtf8(command);
        });
        EXPECT_EQ(button.size(), 1u) << command;
    }

    // The drive panel: its caption row, then one button per volume with where it leads.
    const auto drives = AtSpiClient::find(*window, "panel", "本地驱动器");
    ASSERT_TRUE(drives);
    const std::vector<Node> driveButtons = drives->children();
    ASSERT_EQ(driveButtons.size(), 3u);
    EXPECT_EQ(driveButtons[0].name(), "本地驱动器");
    EXPECT_TRUE(driveButtons[0].has("expanded"));
    EXPECT_EQ(driveButtons[0].actions(), QStringList { "Toggle" });
    const std::vector<Volume> volumes = MainWindowFixture::volumes();
    for (size_t i = 0; i < volumes.size(); ++i) {
        const Node &button = driveButtons[i + 1];
        EXPECT_EQ(button.role(), "push button");
        EXPECT_EQ(button.name(), volumes[i].label + '(' + volumes[i].mountPoint + ')');
        EXPECT_EQ(button.description(), volumes[i].mountPoint);
        EXPECT_TRUE(button.actions().contains("Press"));
        EXPECT_TRUE(button.has("showing"));
    }

    // The special folders start collapsed: their buttons are there but not on screen.
    const auto special = AtSpiClient::find(*window, "panel", "特殊文件夹");
    ASSERT_TRUE(special);
    const std::vector<Node> specialButtons = special->children();
    ASSERT_GT(specialButtons.size(), 2u);
    EXPECT_TRUE(specialButtons[0].has("collapsed"));
    EXPECT_FALSE(specialButtons[1].has("showing"));
    const auto trash = AtSpiClient::find(*special, "push button", "回收站");
    EXPECT_TRUE(trash);
    // A virtual folder's button tells where it leads as a path's does: the network's 网上邻居
    // is not the same to a listener as the one of the folder of its mounts.
    const auto network = AtSpiClient::find(*special, "push button", "网上邻居");
    ASSERT_TRUE(network);
    EXPECT_FALSE(network->description().isEmpty());
    EXPECT_FALSE(network->description().startsWith("::"));

    // The quick-launch bar names each button by its file, the full path in its description.
    const auto launch = AtSpiClient::find(*window, "tool bar", "快速启动栏");
    ASSERT_TRUE(launch);
    const std::vector<Node> launchButtons = launch->children();
    ASSERT_EQ(launchButtons.size(), 2u);
    EXPECT_EQ(launchButtons[0].name(), "文档");
    EXPECT_EQ(launchButtons[0].description(), documents);
    EXPECT_EQ(launchButtons[1].name(), "说明.txt");
    EXPECT_EQ(launchButtons[1].actions(), QStringList({ "Press", "Remove" }));

    // The path bar's segments are buttons with the folder each opens.
    const auto segment = AtSpiClient::findAll(
        *window, [&](const Node &n) { return n.role() == "push button" && n.description() == "打开 " + machine.home; });
    ASSERT_EQ(segment.size(), 1u);
    EXPECT_EQ(segment.front().name(), "home");

    // The six tabs, whose drawn captions are shortened alike, by number and whole path.
    const auto tabs = AtSpiClient::findAll(*window, [](const Node &n) { return n.role() == "page tab"; });
    ASSERT_EQ(tabs.size(), 6u);
    QStringList tabNames;
    for (const Node &tab : tabs)
        tabNames << tab.name();
    EXPECT_EQ(tabNames.front(), "标签 1：" + list->Root());
    for (int t = 0; t < 6; ++t)
        EXPECT_TRUE(tabNames[t].startsWith(QStringLiteral("标签 %1：/").arg(t + 1))) << tabNames[t].toStdString();

    // The status lines read as text.
    const auto status = AtSpiClient::findAll(*window, [](const Node &n) { return n.name() == "文件夹信息"; });
    ASSERT_EQ(status.size(), 1u);
    const QString shownFigures = control<TStatusBar>(form, "StatusBar1")->panel(1)->text();
    const auto figures = AtSpiClient::findAll(
        status.front(), [&](const Node &n) { return n.role() == "label" && n.name() == shownFigures; });
    EXPECT_EQ(figures.size(), 1u) << shownFigures.toStdString();
}

// The path field has a name, and the list of visited folders reads a virtual folder by its
// name rather than by its identifier.
TEST_F(ScreenReader, ThePathFieldAndTheVisitedFoldersReadAsWords)
{
    MainWindow &form = start();
    auto *special = control<CategoryButtons>(form, "CategoryButtons2");
    int trash = -1;
    for (int i = 0; i < special->count(); ++i)
        if (special->button(i).caption == "回收站")
            trash = i;
    ASSERT_GE(trash, 0);
    special->pressButton(trash);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == ClassIds::RecycleBin; }, 10000));
    control<QToolButton>(form, "ToolButton0")->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() != ClassIds::RecycleBin; }, 10000));
    control<QPushButton>(form, "Button1")->click();

    const Node tree = readTree("Tarnwick");
    const auto visited = AtSpiClient::find(tree, "tree", "访问过的文件夹");
    ASSERT_TRUE(visited);
    QStringList read;
    for (const Node &n : AtSpiClient::findAll(*visited, [](const Node &n) { return !n.name().isEmpty(); }))
        read << n.name();
    EXPECT_TRUE(read.contains("回收站")) << read.join(" | ").toStdString();
    EXPECT_FALSE(read.join(' ').contains("::")) << read.join(" | ").toStdString();

    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(list->currentView(), Qt::Key_Escape);
    list->currentView()->setFocus();
    QTest::keyClick(list->currentView(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return control<QWidget>(form, "PathEdit")->hasFocus(); }));
    const auto path = AtSpiClient::find(readTree("Tarnwick"), "text", "路径");
    ASSERT_TRUE(path);
    // The word and the sentence at the field's start and end are answered (they froze the program).
    const QJsonObject field = reader.text(*path);
    EXPECT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();
    EXPECT_EQ(field.value("word_first").toString(), "/");
    EXPECT_FALSE(field.value("word_last").toString().isEmpty());
    EXPECT_EQ(field.value("sentence_last").toString(), field.value("text").toString());
}

TEST_F(ScreenReader, PanelTabAndToolButtonsActThroughTheirActions)
{
    MainWindow &form = start();
    Node tree = readTree("Tarnwick");
    auto window = windowNamed(tree, "Tarnwick");
    ASSERT_TRUE(window);

    // A drive button opens its volume.
    const auto drives = AtSpiClient::find(*window, "panel", "本地驱动器");
    ASSERT_TRUE(drives);
    ASSERT_TRUE(reader.act(drives->children()[2], "Press")) << reader.error().toStdString();
    const QString data = MainWindowFixture::volumes()[1].mountPoint;
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Root() == data; }, 10000)) << list->Root().toStdString();

    // The special folders open by their caption row's action.
    const auto special = AtSpiClient::find(*window, "panel", "特殊文件夹");
    ASSERT_TRUE(special);
    ASSERT_TRUE(reader.act(special->children()[0], "Toggle"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !control<CategoryButtons>(form, "CategoryButtons2")->isCollapsed(); }));

    // A view-style button and the preview button, as a click would.
    const auto large = AtSpiClient::find(*window, "check box", "大图标");
    ASSERT_TRUE(large);
    ASSERT_TRUE(reader.act(*large, "Toggle"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->viewStyle() == TShellListView::ViewStyle::vsIcon; }));
    const auto previewButton = AtSpiClient::find(*window, "push button", "预览");
    ASSERT_TRUE(previewButton);
    ASSERT_TRUE(reader.act(*previewButton, "Press"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview->isVisible(); }));

    // A quick-launch button opens its folder here; a path segment goes back up.
    const auto launch = AtSpiClient::find(*window, "tool bar", "快速启动栏");
    ASSERT_TRUE(launch);
    ASSERT_TRUE(reader.act(launch->children()[0], "Press"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Root() == documents; }, 10000)) << list->Root().toStdString();
    ASSERT_TRUE(waitLoaded(*list));
    tree = readTree("Tarnwick");
    window = windowNamed(tree, "Tarnwick");
    ASSERT_TRUE(window);
    const auto home = AtSpiClient::findAll(
        *window, [&](const Node &n) { return n.role() == "push button" && n.description() == "打开 " + machine.home; });
    ASSERT_EQ(home.size(), 1u);
    ASSERT_TRUE(reader.act(home.front(), "Press"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Root() == machine.home; }, 10000)) << list->Root().toStdString();

    // Removing a quick-launch button asks first, as the Delete key does.
    const auto launchAgain = AtSpiClient::find(*window, "tool bar", "快速启动栏");
    ASSERT_TRUE(launchAgain);
    prompts.answerNext(UserPrompts::Answer::Yes);
    ASSERT_TRUE(reader.act(launchAgain->children()[1], "Remove"));
    auto *bar = control<TButtonGroup>(form, "ButtonGroup1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->count() == 1; }));
    ASSERT_EQ(prompts.texts.size(), 1);
    EXPECT_TRUE(prompts.texts.front().contains("说明.txt"));

    // The preview window reads its tabs by their captions.
    tree = readTree("  预  览");
    const auto previewWindow = windowNamed(tree, "  预  览");
    ASSERT_TRUE(previewWindow);
    EXPECT_EQ(unnamedControls(*previewWindow).join(", ").toStdString(), "");
    EXPECT_TRUE(AtSpiClient::find(*previewWindow, "page tab", "十六进制"));
}

// Every other window of both programs: each control has a name a screen reader can say.
TEST_F(ScreenReader, EveryOtherWindowNamesEveryControl)
{
    DialogPrompts dialogs;
    struct Case
    {
        const char *caption;
        std::function<QWidget *()> open;
    };
    std::vector<std::unique_ptr<QWidget>> keep;
    const auto own = [&](QWidget *w) {
        keep.emplace_back(w);
        w->show();
        return w;
    };
    const std::vector<Case> cases {
        { "  预  览", [&] { return own(new PreviewWindow); } },
        { "文件列表", [&] { return own(new FileListExportWindow); } },
        { "关于", [&] { return own(new AboutWindow); } },
        { "搜索", [&] { return own(new SearchWindow([] { return MainWindowFixture::volumes(); })); } },
        { "打开方式", [&] { return OpenWithDialog::showFor(notes); } },
        { "说明.txt 属性", [&] { return PropertiesDialog::showFor({ notes }); } },
        { "是要移动（剪切-粘贴）吗？",
            [&] {
                dialogs.askLater(
                    QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"),
                    QStringLiteral("是要移动（剪切-粘贴）吗？"), UserPrompts::Buttons::YesNoCancel,
                    UserPrompts::Icon::Question, [](UserPrompts::Answer) {}, nullptr);
                return QApplication::activeModalWidget();
            } },
    };
    for (const Case &c : cases) {
        QWidget *window = c.open();
        ASSERT_TRUE(window) << c.caption;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << c.caption;
        const Node tree = readTree(QString::fromUtf8(c.caption));
        const auto shown = windowNamed(tree, QString::fromUtf8(c.caption));
        ASSERT_TRUE(shown) << c.caption;
        EXPECT_EQ(unnamedControls(*shown).join(", ").toStdString(), "") << c.caption;
        window->close();
    }
}

// The title the desktop shows, as the X server holds it.
QString titleOnScreen(QWidget *window)
{
    ChildProcess xprop;
    if (!xprop.start({ QStringLiteral("xprop"), QStringLiteral("-id"), QString::number(window->winId()),
            QStringLiteral("-notype"), QStringLiteral("_NET_WM_NAME") })
        || !xprop.waitForFinished(10000))
        return QStringLiteral("(xprop did not finish)");
    const QString line = QString::fromUtf8(xprop.readStandardOutput()).trimmed();
    const qsizetype quote = line.indexOf(QLatin1Char('"'));
    return quote < 0 ? line : line.mid(quote + 1).chopped(1);
}

// The captions are the windows' own: no program name is added to them.
TEST(Captions, AreExactlyTheWindowsOwn)
{
    MainWindowFixture machine;
    FakePrompts prompts;
    MainWindow &form = machine.start();
    PreviewWindow preview;
    FileListExportWindow exportWindow;
    AboutWindow about;
    SearchWindow search([] { return MainWindowFixture::volumes(); });
    DialogPrompts dialogs;
    dialogs.askLater(
        QStringLiteral("请选择移动还是复制，移动点击是，复制点击否"), QStringLiteral("是要移动（剪切-粘贴）吗？"),
        UserPrompts::Buttons::YesNoCancel, UserPrompts::Icon::Question, [](UserPrompts::Answer) {}, &form);
    QWidget *question = QApplication::activeModalWidget();
    ASSERT_TRUE(question);
    for (QWidget *w : std::initializer_list<QWidget *> { &preview, &exportWindow, &about, &search })
        w->show();
    const std::pair<QWidget *, QString> windows[]
        = { { &form, "Tarnwick" }, { &preview, "  预  览" }, { &exportWindow, "文件列表" }, { &about, "关于" },
              { &search, "搜索" }, { question, "是要移动（剪切-粘贴）吗？" } };
    for (const auto &[window, caption] : windows) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << caption.toStdString();
        EXPECT_EQ(titleOnScreen(window).toStdString(), caption.toStdString());
    }
    question->close();
}

// A reader asks for the word, the sentence or the character at, before and after any offset
// as its user moves by Ctrl+arrows: each is answered (the toolkit's own answer at the start or
// the end of a field never returned, and the program froze), and what comes back is the text
// between the offsets given, around the offset asked.
TEST(TextAtOffset, EveryWordSentenceAndCharacterIsAnswered)
{
    MainWindowFixture machine;
    FakePrompts prompts;
    MainWindow &form = machine.start();
    SearchWindow search([] { return MainWindowFixture::volumes(); });
    MappedTextView preview;
    QByteArray bytes;
    std::vector<QObject *> fields { form.findChild<QLineEdit *>(QStringLiteral("PathEdit")), &preview };
    for (QLineEdit *edit : search.findChildren<QLineEdit *>())
        fields.push_back(edit);
    ASSERT_GT(fields.size(), 3u);
    ASSERT_TRUE(fields[0]);

    const QStringList pieces { "a", "Zq", "9", "_", " ", "  ", "/", ".", "。", "中文", "😀", "-", "\n" };
    std::mt19937 random(20270104);
    for (int round = 0; round < 40; ++round) {
        QString text;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i)
            text += pieces[int(random() % pieces.size())];
        for (QObject *field : fields) {
            if (auto *edit = qobject_cast<QLineEdit *>(field)) {
                edit->setText(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
            } else {
                bytes = text.toUtf8();
                preview.setContent(reinterpret_cast<const uchar *>(bytes.constData()), bytes.size(),
                    MappedTextView::Layout::Text, TextEncoding { "UTF-8" });
            }
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(field);
            ASSERT_TRUE(iface && iface->textInterface()) << field->objectName().toStdString();
            QAccessibleTextInterface *t = iface->textInterface();
            const int count = t->characterCount();
            const QString all = t->text(0, count);
            // Offsets count characters: an emoji beyond U+FFFF is one.
            if (field == &preview) {
                ASSERT_EQ(count, all.toUcs4().size()) << all.toStdString();
            }
            for (const auto boundary : { QAccessible::CharBoundary, QAccessible::WordBoundary,
                     QAccessible::SentenceBoundary, QAccessible::LineBoundary }) {
                for (int offset = 0; offset <= count; ++offset) {
                    const std::string where = QStringLiteral("%1 in \"%2\" at %3, boundary %4")
                                                  .arg(field->objectName(), all)
                                                  .arg(offset)
                                                  .arg(int(boundary))
                                                  .toStdString();
                    int start = -1;
                    int end = -1;
                    const QString at = t->textAtOffset(offset, boundary, &start, &end);
                    ASSERT_TRUE(0 <= start && start <= end && end <= count) << where;
                    EXPECT_EQ(at, t->text(start, end)) << where;
                    if (offset < count) {
                        EXPECT_TRUE(start <= offset && offset < end) << where << " gave " << start << "-" << end;
                    } else if (boundary == QAccessible::CharBoundary) {
                        EXPECT_TRUE(at.isEmpty()) << where;
                    }
                    const int atStart = start;
                    const int atEnd = end;
                    const QString before = t->textBeforeOffset(offset, boundary, &start, &end);
                    ASSERT_TRUE(0 <= start && start <= end && end <= count) << where;
                    EXPECT_EQ(before, t->text(start, end)) << where;
                    if (offset < count) {
                        EXPECT_LE(end, atStart) << where;
                    }
                    const QString after = t->textAfterOffset(offset, boundary, &start, &end);
                    ASSERT_TRUE(0 <= start && start <= end && end <= count) << where;
                    EXPECT_EQ(after, t->text(start, end)) << where;
                    if (offset < count && !after.isEmpty()) {
                        EXPECT_GE(start, atEnd) << where;
                    }
                }
            }
        }
    }
}

} // namespace
