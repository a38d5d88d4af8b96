/*
 * Turns volumes and special folders into captioned icon buttons for two category panels. The
 * set-up functions give a panel its title, colours, options and folded state; the fill functions
 * clear it and build its buttons anew, so a panel can be refilled without being set up again.
 * Icons come from the desktop theme by name, with the widget style's own picture as the last
 * resort.
 */
#include "widgets/PanelButtons.h"

#include "core/namespace/NameDisplay.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileTypes.h"
#include "widgets/CategoryButtons.h"

#include <QApplication>
#include <QStyle>

namespace {

// The names are tried in order and the first one the theme has wins, so the most fitting name goes
// first.
QIcon themeIcon(std::initializer_list<const char *> names, QStyle::StandardPixmap fallback)
{
    for (const char *name : names) {
        QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        if (!icon.isNull())
            return icon;
    }
    return QApplication::style()->standardIcon(fallback);
}

// Both panels take their colours from here, which keeps them alike.
void setUpLooks(CategoryButtons *panel)
{
    panel->setCategoryColor(CategoryButtons::colorFromBgr(0x00EAFFFF));
    panel->setRegularButtonColor(CategoryButtons::colorFromBgr(0x00EEF6F7));
    panel->setSelectedButtonColor(CategoryButtons::colorFromBgr(0x00CBE2E5));
}

} // namespace

namespace PanelButtons {

QString driveCaption(const Volume &volume)
{
    // Labels and mount points are names: shown as the list shows names (a line break or a
    // backslash in a label as its escape), so the button draws one line, as 计算机 does.
    const QString label = NameDisplay::shown(volume.label);
    // Without a mount the brackets hold the state and the size instead of a place. A removable
    // volume with no label and a size of -1 becomes "可移动磁盘(未挂载)".
    if (!volume.mounted) {
        // A negative size leaves the size out; zero is still shown.
        const QString size = volume.size >= 0 ? QStringLiteral("，") + FileTypes::sizeText(volume.size) : QString();
        const QString name
            = label.isEmpty() ? (volume.removable ? QStringLiteral("可移动磁盘") : QStringLiteral("本地磁盘")) : label;
        return name + QStringLiteral("(未挂载") + size + QLatin1Char(')');
    }
    // A remote place is named by its address, not by the FUSE folder that shows it.
    const QString where = volume.address.isEmpty() ? NameDisplay::shown(volume.mountPoint) : volume.address;
    return label + QLatin1Char('(') + where + QLatin1Char(')');
}

// The order of the tests decides when several apply: a network volume gets the network icon even
// if it is removable, and the disc file systems are looked at only for volumes that are neither.
QIcon driveIcon(const Volume &volume)
{
    if (volume.network)
        return themeIcon({ "folder-remote", "network-server" }, QStyle::SP_DriveNetIcon);
    if (volume.removable)
        return themeIcon({ "drive-removable-media", "media-removable", "drive-harddisk" }, QStyle::SP_DriveFDIcon);
    if (volume.fsType == QLatin1String("iso9660") || volume.fsType == QLatin1String("udf"))
        return themeIcon({ "drive-optical", "media-optical" }, QStyle::SP_DriveCDIcon);
    return themeIcon({ "drive-harddisk", "drive-harddisk-system" }, QStyle::SP_DriveHDIcon);
}

// Codes without a case of their own get a plain folder.
QIcon specialFolderIcon(const SpecialFolders::Folder &folder)
{
    using namespace SpecialFolders;
    switch (folder.code) {
    case BitBucket:
        return themeIcon({ "user-trash", "user-trash-full" }, QStyle::SP_TrashIcon);
    case Drives:
        return themeIcon({ "computer", "computer-symbolic" }, QStyle::SP_ComputerIcon);
    case Network:
    case NetHood:
        return themeIcon({ "network-workgroup", "folder-remote", "network-server" }, QStyle::SP_DriveNetIcon);
    case Desktop:
        return themeIcon({ "user-desktop", "desktop" }, QStyle::SP_DesktopIcon);
    case Personal:
        return themeIcon({ "folder-documents" }, QStyle::SP_DirIcon);
    case MyPictures:
        return themeIcon({ "folder-pictures" }, QStyle::SP_DirIcon);
    case MyMusic:
        return themeIcon({ "folder-music" }, QStyle::SP_DirIcon);
    case Programs:
    case StartMenu:
        return themeIcon({ "applications-other", "application-x-executable", "folder" }, QStyle::SP_DirIcon);
    case Startup:
        return themeIcon({ "system-run", "folder" }, QStyle::SP_DirIcon);
    default:
        return themeIcon({ "folder" }, QStyle::SP_DirIcon);
    }
}

void setUpDrivePanel(CategoryButtons *panel)
{
    panel->setCategoryCaption(QStringLiteral("本地驱动器"));
    setUpLooks(panel);
    panel->setButtonOptions(CategoryButtons::FullSize | CategoryButtons::ShowCaptions);
    panel->setCollapsed(false);
}

void setUpSpecialFolderPanel(CategoryButtons *panel)
{
    panel->setCategoryCaption(QStringLiteral("特殊文件夹"));
    setUpLooks(panel);
    panel->setButtonOptions(CategoryButtons::FullSize | CategoryButtons::ShowCaptions | CategoryButtons::BoldCaptions);
    // This panel starts folded, while the drive panel starts open.
    panel->setCollapsed(true);
}

void fillDriveButtons(CategoryButtons *panel, const std::vector<Volume> &volumes)
{
    panel->clear();
    // A long mount point gives way in the middle; the label and the brackets stay.
    for (const Volume &v : volumes) {
        // The last two values are how many characters stay at the start and at the end when the
        // caption is shortened. For "DATA(/media/me/DATA)" they are 4 + 1 = 5, which covers
        // "DATA(", and 1 for the closing bracket. The label is measured in its shown form because
        // the caption holds that form, where an escape takes more characters than the original.
        CategoryButtons::Button button { driveCaption(v), driveIcon(v), v.mountPoint,
            int(NameDisplay::shown(v.label).size()) + 1, 1 };
        // A volume that is not mounted is marked rather than left out, so the panel has one button
        // per volume.
        button.dimmed = !v.mounted;
        panel->addButton(button);
    }
    // This has to follow the loop, since it reads the final count: three volumes give 24 * 3 + 30
    // = 102. With no volumes only the chrome's height is left.
    panel->setFixedHeight(CategoryButtons::ButtonHeight * panel->count() + CategoryButtons::ChromeHeight);
}

// The panel's height is not fixed here, unlike in fillDriveButtons.
void fillSpecialFolderButtons(CategoryButtons *panel, const std::vector<SpecialFolders::Folder> &folders)
{
    panel->clear();
    for (const SpecialFolders::Folder &f : folders)
        panel->addButton({ f.name, specialFolderIcon(f), f.target });
}

} // namespace PanelButtons
