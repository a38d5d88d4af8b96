/*
 * Starts the main window on a temporary settings folder and checks its launch bar and the two
 * windows opened from it. A helper owns the folder, the recorded prompts, the recorded launches
 * and the form, and can close the form and start another on the same settings. Buttons added to
 * the bar go to disk at close and are read at the next start, so most checks on the bar come after
 * a restart.
 */
#include "tarnwick/TForm1.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/AppPaths.h"
#include "core/QuickLaunchStore.h"
#include "tarnwick/TForm3.h"
#include "tarnwick/TForm4.h"
#include "widgets/TButtonGroup.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window on a settings folder of its own, restartable.
struct Window
{
    // The form is declared last, so the fake prompts and the launcher are in place before it
    // starts and outlive it.
    TempTree settings;
    TempTree files;
    FakePrompts prompts;
    RecordingLauncher launcher;
    std::unique_ptr<TForm1> form;

    Window() { AppPaths::setSettingsFolderOverride(settings.root()); }
    ~Window()
    {
        // The form goes first, while the override still holds, so anything it does on the way out
        // stays inside the temporary folder.
        form.reset();
        AppPaths::setSettingsFolderOverride(QString());
    }
    void start()
    {
        form = std::make_unique<TForm1>();
        form->show();
    }
    void restart()
    {
        // close() does the saving. The old form is destroyed only after the new one has been
        // built, since the assignment in start() evaluates its right side first.
        form->close();
        start();
    }
    QStringList bar() const
    {
        QStringList out;
        for (int i = 0; i < form->ButtonGroup1->count(); ++i)
            out << form->ButtonGroup1->caption(i);
        return out;
    }
};

} // namespace

TEST(TForm1LaunchBar, BarIsSavedAtCloseAndRestoredAtStart)
{
    Window w;
    w.start();
    ASSERT_NE(w.form->ButtonGroup1, nullptr);
    EXPECT_EQ(w.form->ButtonGroup1->parentWidget(), w.form->Panel5);
    EXPECT_TRUE(w.bar().isEmpty());

    const QString a = w.files.file(QStringLiteral("a.txt")), b = w.files.folder(QStringLiteral("b")),
                  c = w.files.file(QStringLiteral("c.sh"));
    for (const QString &p : { a, b, c })
        w.form->ButtonGroup1->addPath(p);
    // A right click removes the button. With a, b and c on the bar, button 1 is b, which leaves a
    // and c for the restart.
    QTest::mouseClick(
        w.form->ButtonGroup1->viewport(), Qt::RightButton, {}, w.form->ButtonGroup1->buttonRect(1).center());
    w.restart();
    EXPECT_EQ(w.bar(), (QStringList { a, c }));
    // Three icons for two buttons: the icon of the removed button stays in the store.
    EXPECT_EQ(w.form->ButtonGroup1->store().icons().size(), 3u);

    // A click goes through the form's handler to the launcher.
    QTest::mouseClick(
        w.form->ButtonGroup1->viewport(), Qt::LeftButton, {}, w.form->ButtonGroup1->buttonRect(1).center());
    EXPECT_EQ(
        w.launcher.calls, (std::vector<RecordingLauncher::Call> { { RecordingLauncher::Kind::OpenFile, c, {} } }));
}

TEST(TForm1LaunchBar, DamagedBarFileGivesAnEmptyBarAndTheStartGoesOn)
{
    Window w;
    w.start();
    w.form->ButtonGroup1->addPath(w.files.file(QStringLiteral("a.txt")));
    w.form->close();
    const QString path = w.settings.path(QuickLaunchStore::ButtonsFileName);
    QFile file(path);
    // ReadWrite keeps the existing contents, so just the two bytes written at offset 12 change and
    // the rest of the file stays as saved.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(12);
    file.write("\xff\xff");
    file.close();
    w.prompts.clear();

    // The form was closed before the damage was done, so start() is used; restart() would close it
    // a second time.
    w.start();
    EXPECT_TRUE(w.bar().isEmpty());
    EXPECT_TRUE(w.prompts.texts.isEmpty());
    EXPECT_FALSE(w.form->tabHistory().current(0).isEmpty()); // later start-up steps ran
}

TEST(TForm1LaunchBar, FileListButtonShowsTheExportWindowOnce)
{
    Window w;
    w.start();
    EXPECT_FALSE(w.form->Form3->isVisible());
    w.form->ToolButton11->click();
    EXPECT_TRUE(w.form->Form3->isVisible());
    // With no modal widget active, the main window stays usable beside the export window.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The text serves as a marker. It can survive the second click and the close only if the same
    // window is shown again and not a new one.
    w.form->Form3->Memo1->setPlainText(QStringLiteral("kept"));
    w.form->ToolButton11->click();
    EXPECT_TRUE(w.form->Form3->isVisible());
    w.form->Form3->close(); // only hides
    w.form->ToolButton11->click();
    EXPECT_EQ(w.form->Form3->Memo1->toPlainText(), QStringLiteral("kept"));
}

TEST(TForm1LaunchBar, LogoClickShowsTheAboutWindowModally)
{
    Window w;
    w.start();
    QWidget *modal = nullptr;
    // The timer is set before the click, because the click does not return until the modal window
    // is closed. The callback runs inside that window's event loop, notes which window is modal
    // and closes it.
    QTimer::singleShot(0, w.form.get(), [&] {
        modal = QApplication::activeModalWidget();
        if (modal)
            modal->close();
    });
    QTest::mouseClick(w.form->Image1, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(modal, w.form->Form4);
    EXPECT_FALSE(w.form->Form4->isVisible());
}
