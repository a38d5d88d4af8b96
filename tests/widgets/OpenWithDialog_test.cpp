/*
 * Checks which programs the dialog offers for a file and what it asks the launcher to do once the
 * user decides. Each test sets up a fixture with a recording launcher and fake prompts, then
 * builds the dialog from a path alone. The tests act on its widgets and read back the recorded
 * calls, in order, and the texts of any prompts. The fixture is declared before the dialog and so
 * outlives it.
 */
#include "widgets/OpenWithDialog.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "core/namespace/FileName.h"

#include <QLabel>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using Kind = RecordingLauncher::Kind;
using Call = RecordingLauncher::Call;

namespace {

// Holds spaces, non-ASCII text, something that looks like an option and characters special to a
// shell. The expected calls contain this same string, so any quoting or splitting on the way to
// the launcher would show.
const QString file = QStringLiteral("/tmp/some folder/报告 -x;$y.txt");

Launcher::Application app(const char *id, const char *name)
{
    return { QString::fromUtf8(id), QString::fromUtf8(name), QStringLiteral("text-editor") };
}

// Reads the ids from the user role of column 0, in display order, so that a joined result also
// checks the sorting within a group.
QStringList childIds(QTreeWidgetItem *group)
{
    QStringList ids;
    for (int i = 0; i < group->childCount(); ++i)
        ids << group->child(i)->data(0, Qt::UserRole).toString();
    return ids;
}

// Looks only at the children of the groups, never at the headings, and gives null when no program
// has the id.
QTreeWidgetItem *findApp(QTreeWidget *list, const QString &id)
{
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i)
            if (list->topLevelItem(g)->child(i)->data(0, Qt::UserRole).toString() == id)
                return list->topLevelItem(g)->child(i);
    return nullptr;
}

struct Fixture
{
    FakePrompts prompts;
    RecordingLauncher launcher;
    Fixture()
    {
        launcher.applicationsForType = { app("editor.desktop", "编辑器"), app("viewer.desktop", "查看器") };
        // Repeats both programs of the type, in another order, among two others. Without that
        // overlap the test for listing each program once would prove nothing.
        launcher.applications = { app("viewer.desktop", "查看器"), app("player.desktop", "播放器"),
            app("editor.desktop", "编辑器"), app("zip.desktop", "压缩") };
    }
};

} // namespace

TEST(OpenWithDialog, listsTheTypesProgramsFirstThenTheRestOnce)
{
    Fixture f;
    OpenWithDialog dialog(file);
    QTreeWidget *list = dialog.applicationList();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(childIds(list->topLevelItem(0)).join(' ').toStdString(), "editor.desktop viewer.desktop");
    // Of viewer, player, editor and zip, the first and third already stand in the upper group; the
    // other two keep their order.
    EXPECT_EQ(childIds(list->topLevelItem(1)).join(' ').toStdString(), "player.desktop zip.desktop");
    // Nothing has been clicked yet: the first program of the type is chosen from the start.
    EXPECT_EQ(dialog.chosenApplication(), QStringLiteral("editor.desktop"));
    EXPECT_EQ(dialog.alwaysUseBox()->text(), QStringLiteral("始终使用此程序打开"));
}

TEST(OpenWithDialog, choiceLaunchesTheFileAndMayBecomeTheDefault)
{
    struct Case
    {
        const char *name;
        QString application;
        QString command;
        bool alwaysUse;
        // Compared as a whole vector, so the order counts: the default is set before the file is
        // opened, and no extra call is tolerated.
        std::vector<Call> expected;
    };
    const std::vector<Case> cases = {
        { "program", QStringLiteral("player.desktop"), QString(), false,
            { { Kind::OpenWith, file, QStringLiteral("player.desktop") } } },
        { "program made default", QStringLiteral("viewer.desktop"), QString(), true,
            { { Kind::SetDefault, file, QStringLiteral("viewer.desktop") },
                { Kind::OpenWith, file, QStringLiteral("viewer.desktop") } } },
        // A typed command wins over the chosen program and never becomes a default.
        { "custom command", QStringLiteral("viewer.desktop"), QStringLiteral("  vim -R  "), true,
            { { Kind::OpenWithCommand, file, QStringLiteral("vim -R") } } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the recorded calls start out empty.
        Fixture f;
        OpenWithDialog dialog(file);
        dialog.show();
        dialog.alwaysUseBox()->setChecked(c.alwaysUse);
        dialog.applicationList()->setCurrentItem(findApp(dialog.applicationList(), c.application));
        // Types nothing when the command is empty. In the last case the blanks around the command
        // are typed as well, and the launcher must receive it trimmed to "vim -R".
        QTest::keyClicks(dialog.commandEdit(), c.command);
        EXPECT_EQ(dialog.alwaysUseBox()->isEnabled(), c.command.isEmpty());
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(f.launcher.calls, c.expected);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(f.prompts.texts.isEmpty());
    }
}

TEST(OpenWithDialog, failedLaunchIsReportedAndTheDialogStays)
{
    Fixture f;
    f.launcher.launchResult = Launcher::Result::Failed;
    OpenWithDialog dialog(file);
    dialog.show();
    // No program is picked here; the click relies on the one chosen from the start.
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    // ASSERT, because the next line reads the first text and there must be one.
    ASSERT_EQ(f.prompts.texts.size(), 1);
    EXPECT_TRUE(f.prompts.texts[0].contains(QStringLiteral("报告 -x;$y.txt")));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST(OpenWithDialog, withoutProgramsForTheTypeNothingIsChosenUntilTheUserPicks)
{
    Fixture f;
    // Emptied before the dialog is built, so that its list is filled without any program for the
    // type.
    f.launcher.applicationsForType.clear();
    OpenWithDialog dialog(file);
    dialog.show();
    // The empty group is hidden, not removed, so the other programs remain at index 1, as used
    // below.
    EXPECT_TRUE(dialog.applicationList()->topLevelItem(0)->isHidden());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    // A group heading is not a program.
    dialog.applicationList()->setCurrentItem(dialog.applicationList()->topLevelItem(1));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    QTreeWidgetItem *zip = findApp(dialog.applicationList(), QStringLiteral("zip.desktop"));
    dialog.applicationList()->setCurrentItem(zip);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    // Emitted by hand, since which click or key activates an item depends on the platform.
    // Activation alone must launch the program, without the OK button.
    emit dialog.applicationList()->itemActivated(zip, 0);
    // Exactly one call also shows that merely selecting the item launched nothing.
    EXPECT_EQ(f.launcher.calls, (std::vector<Call> { { Kind::OpenWith, file, QStringLiteral("zip.desktop") } }));
}

// The file's name showed with stand-in characters for bytes that are not UTF-8, and a direction
// override at work: it shows as the file list shows it, and the very file is opened.
TEST(OpenWithDialog, aNameThatIsNotTextShowsAsTheListShowsItAndOpensItsOwnFile)
{
    Fixture f;
    const QString odd = FileName::decode("/tmp/\xd6\xd0\xff\xe2\x80\xaetxt.exe");
    OpenWithDialog dialog(odd);
    dialog.show();
    // Finds the label by its object name; if that name changes, findChild gives null and this line
    // dereferences it.
    EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("fileName"))->text(),
        QStringLiteral("\\xD6\\xD0\\xFF\\u202Etxt.exe"));
    // A failure brings up the prompt, so one click checks both the name in its text and the path
    // passed on. The launcher records the call even when it reports failure.
    f.launcher.launchResult = Launcher::Result::Failed;
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    ASSERT_EQ(f.prompts.texts.size(), 1);
    EXPECT_TRUE(f.prompts.texts[0].contains(QStringLiteral("\\xFF\\u202Etxt.exe"))) << f.prompts.texts[0].toStdString();
    ASSERT_EQ(f.launcher.calls.size(), 1u);
    // Compared as bytes, because the displayed name with its escapes is not the path that has to
    // be opened.
    EXPECT_EQ(FileName::encode(f.launcher.calls[0].path), FileName::encode(odd));
}
