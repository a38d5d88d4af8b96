/*
 * Checks which themed icon is shown for a type name, when cached answers are dropped, and how
 * symbolic icons are coloured. The first and last tests use an installed Adwaita theme, while the
 * middle one writes two tiny themes with writeTheme and switches between them. Theme name, search
 * paths and palette are state of the whole application, so a test that changes the search paths or
 * the palette puts them back for those that follow.
 */
#include "widgets/FileIcons.h"

#include "core/namespace/SystemImageList.h"
#include "widgets/ThemeIcons.h"

#include "TempTree.h"

#include <QApplication>
#include <QImage>

#include <QIcon>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// The offscreen platform looks only in the resources; the theme is a dependency, installed
// where the system keeps its data.
void useInstalledIconTheme()
{
    // The static initialiser runs once per process, so a second test calling this function does
    // not append the same directories again. The theme name below is set on each call, since
    // another test may have changed it.
    static const bool done = [] {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()
            + QStandardPaths::locateAll(
                QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory));
        return true;
    }();
    Q_UNUSED(done);
    QIcon::setThemeName(QStringLiteral("Adwaita"));
}

TEST(FileIcons, aNameTheThemeLacksFallsBackToItsFamilyThenToTheDocumentOrFolder)
{
    useInstalledIconTheme();
    struct Case
    {
        QString name;
        bool folder;
        QString shown;
    };
    // For example audio-mpeg is expected to end at audio-x-generic, the generic icon of its
    // family. A name with no family icon ends at text-x-generic for a file and at folder for a
    // folder, and so does an empty name for a folder.
    const Case cases[] = {
        { QStringLiteral("text-x-generic"), false, QStringLiteral("text-x-generic") },
        { QStringLiteral("audio-mpeg"), false, QStringLiteral("audio-x-generic") },
        { QStringLiteral("tarnwick-no-such-icon"), false, QStringLiteral("text-x-generic") },
        { QStringLiteral("tarnwick-no-such-icon"), true, QStringLiteral("folder") },
        { QString(), true, QStringLiteral("folder") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(FileIcons::forName(c.name, c.folder).name(), c.shown);
        // Asked again, by index, the cached answer is the same.
        EXPECT_EQ(FileIcons::icon(SystemImageList::indexOf(c.name), c.folder).name(), c.shown);
    }
    // The empty name has the fixed index 0, while a negative index stands for no icon and gives a
    // null one rather than the document fallback.
    EXPECT_EQ(SystemImageList::indexOf(QString()), 0);
    EXPECT_TRUE(FileIcons::icon(-1).isNull());
}

} // namespace

// An icon theme of one picture, in folder.
void writeTheme(TempTree &tree, const QString &theme, const QString &icon)
{
    // QIcon recognises a theme by its index.theme, and looks for pictures only in the directories
    // listed there, so the path here and the one the picture is saved under must match.
    tree.file(theme + "/index.theme",
        "[Icon Theme]\nName=" + theme.toUtf8() + "\nDirectories=16x16/mimetypes\n\n[16x16/mimetypes]\nSize=16\n");
    QImage picture(16, 16, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so it is filled before it is saved.
    picture.fill(Qt::red);
    picture.save(tree.folder(theme + "/16x16/mimetypes") + '/' + icon + ".png");
}

// Another icon theme, or palette, asks the theme again: a type icon the new theme has is shown
// rather than the stand-in the old one needed.
TEST(FileIcons, ThemeOrPaletteChangingAsksTheThemeAgain)
{
    TempTree themes;
    writeTheme(themes, "OnlyGeneric", "audio-x-generic");
    writeTheme(themes, "OnlyExact", "audio-flac");
    const QStringList searchPaths = QIcon::themeSearchPaths();
    // Only the temporary themes are searched from here on, so an installed theme cannot supply
    // audio-flac and hide the fallback.
    QIcon::setThemeSearchPaths({ themes.root() });
    QIcon::setThemeName(QStringLiteral("OnlyGeneric"));
    // OnlyGeneric has no audio-flac, so this lookup falls back, and it also leaves an answer that
    // the next theme must not reuse.
    EXPECT_EQ(FileIcons::forName(QStringLiteral("audio-flac")).name(), QStringLiteral("audio-x-generic"));

    QIcon::setThemeName(QStringLiteral("OnlyExact"));
    QWidget window;
    // Asking for the window id creates the native window; before that windowHandle() returns null
    // and there would be nothing to send the event to.
    window.winId();
    QEvent themeChange(QEvent::ThemeChange);
    // sendEvent delivers before it returns, so the lookup below can follow without running the
    // event loop.
    QApplication::sendEvent(window.windowHandle(), &themeChange);
    EXPECT_EQ(FileIcons::forName(QStringLiteral("audio-flac")).name(), QStringLiteral("audio-flac"));

    QIcon::setThemeName(QStringLiteral("OnlyGeneric"));
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    // The test sends no ThemeChange event this time, so it is the palette change that must make
    // the lookup run anew: the last answer was audio-flac, which OnlyGeneric does not have.
    QApplication::setPalette(dark);
    EXPECT_EQ(FileIcons::forName(QStringLiteral("audio-flac")).name(), QStringLiteral("audio-x-generic"));
    QApplication::setPalette(light);
    QIcon::setThemeSearchPaths(searchPaths);
}

// A symbolic tool icon is drawn in the palette's text colour: dark on a light palette,
// light on a dark one.
TEST(ThemeIcons, SymbolicIconsTakeThePalettesTextColour)
{
    useInstalledIconTheme();
    const QIcon grid = ThemeIcons::toolIcon(QStringLiteral("view-grid-symbolic"));
    ASSERT_FALSE(grid.isNull());
    // Draws the icon afresh on each call and returns the darkest and lightest lightness among its
    // nearly opaque pixels. Soft edges with an alpha of 200 or less are left out, as they are not
    // full ink. The same QIcon object is used before and after the palette change, so an icon that
    // kept its first drawing would fail.
    const auto inkOf = [&] {
        // A 24 by 24 icon at a ratio of 2.0 must come out as 48 by 48 pixels, not as a smaller
        // picture scaled up.
        const QImage image = grid.pixmap(QSize(24, 24), 2.0).toImage();
        EXPECT_EQ(image.size(), QSize(48, 48)) << "drawn for the pixel ratio";
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 200) {
                    lightest = std::max(lightest, image.pixelColor(x, y).lightness());
                    darkest = std::min(darkest, image.pixelColor(x, y).lightness());
                }
        return std::pair { darkest, lightest };
    };
    const QPalette light = QApplication::palette();
    // Even the lightest ink must be dark here. On the dark palette below the test turns round, and
    // even the darkest ink must be light: the text colour there is 0xf0, a lightness of 240
    // against the limit of 200.
    EXPECT_LT(inkOf().second, 100);
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ButtonText, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(dark);
    EXPECT_GT(inkOf().first, 200);
    QApplication::setPalette(light);
}
