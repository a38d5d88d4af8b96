#include "widgets/FileIcons.h"

#include "core/namespace/SystemImageList.h"

#include <QIcon>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(FileIcons, aNameTheThemeLacksFallsBackToItsFamilyThenToTheDocumentOrFolder)
{
    // The offscreen platform looks only in the resources; the theme is a dependency, installed
    // where the system keeps its data.
    const QStringList searchPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(searchPaths
        + QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory));
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    struct Case
    {
        QString name;
        bool folder;
        QString shown;
    };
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
    EXPECT_EQ(SystemImageList::indexOf(QString()), 0);
    EXPECT_TRUE(FileIcons::icon(-1).isNull());
    QIcon::setThemeSearchPaths(searchPaths);
}

} // namespace
