#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The folder chooser of the file list window and of vindle's text search: Qt's own folder
// dialog, the same on every desktop, that chooses a folder and makes none (no new-folder
// button or menu entry, no renaming or deleting in it).
namespace FolderChooser {

// The dialog, not yet shown; the caller owns it.
QFileDialog *make(QWidget *owner, const QString &prompt, const QString &start);
// The folder chosen, or empty for a cancel.
QString choose(QWidget *owner, const QString &prompt, const QString &start);

} // namespace FolderChooser
