#pragma once

#include <QString>

// Where the programs keep their files. Settings live beside the program when
// that folder is writable (a portable install, the build folder), otherwise in
// the user's configuration folder, made 0700; the drive index lives in a private
// per-user runtime folder because it names files other users may not list.
namespace AppPaths {

QString programFolder();
// The settings stay beside the program only where that folder is the user's
// own: it must be writable and not a folder of the system (/usr, /opt, ...),
// which root could write but no program should fill with one user's settings.
QString settingsFolder();
QString settingsFolderFor(const QString &programFolder);
bool isSystemFolder(const QString &folder);
QString settingsFile(const QString &name); // settingsFolder() + "/" + name
QString confIni(); // shared by both programs
QString configIni(); // the file list's columns

// Created with mode 0700 on first use; empty when it cannot be made.
QString indexFolder();

// Tests and portable runs point both folders elsewhere. An empty text restores the rule.
void setSettingsFolderOverride(const QString &folder);
void setIndexFolderOverride(const QString &folder);

} // namespace AppPaths
