#pragma once

#include "core/namespace/SpecialFolders.h"
#include "core/system/VolumeList.h"

#include <QIcon>
#include <vector>

class CategoryButtons;

// Fills the drive and special-folder panels of the main window's left column.
namespace PanelButtons {

// label + "(" + mount point + ")": "DATA(/media/me/DATA)", "(/)" without a label; a remote place
// shows its address in the brackets, a volume not mounted "DATA(未挂载，16.0 MB)".
QString driveCaption(const Volume &volume);
QIcon driveIcon(const Volume &volume);
QIcon specialFolderIcon(const SpecialFolders::Folder &folder);

// The panels' looks as the window describes them.
void setUpDrivePanel(CategoryButtons *panel);
void setUpSpecialFolderPanel(CategoryButtons *panel);

// One button per volume, in list order, each leading to the mount point; the panel's
// height becomes 24 per button plus 30.
void fillDriveButtons(CategoryButtons *panel, const std::vector<Volume> &volumes);
void fillSpecialFolderButtons(CategoryButtons *panel, const std::vector<SpecialFolders::Folder> &folders);

} // namespace PanelButtons
