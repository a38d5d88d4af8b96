#pragma once

#include <QString>

// Where the programs keep their files. Settings live beside the program when
// that folder is writable (a portable install, the build folder), otherwise in
// the user's configuration folder, made 0700; the drive index lives in a private
// per-user runtime folder because it names files other users may not list.
namespace AppPaths {

QString programFolder();
// The folder an installed program's modules lie in, relative to its own folder
// (lib/<multiarch>/tarnwick beside bin/); the build folder and a portable copy keep
// them beside the program instead.
QString installedModuleFolder(const QString &programFolder);
// Whether the program stands in an installed layout: its module folder is there.
bool isInstalled(const QString &programFolder);
// The module's file: installed, or else beside the program (the build folder, a
// portable copy); the latter path when neither exists, for the error to name.
QString moduleFile(const QString &fileName);
// The programs' ids: their desktop entries are id + ".desktop", their icons and metainfo
// are named by them.
QString tarnwickAppId(); // "org.tarnwick.Tarnwick"
QString vindleAppId();
// The settings stay beside the program only where that folder is the user's
// own: it must be writable and not a folder of the system (/usr, /opt, ...),
// which root could write but no program should fill with one user's settings,
// nor the bin folder of an installed layout under any other prefix (~/.local).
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
// Where the programs are taken to stand (the launcher finds Tarnwick beside vindle there).
void setProgramFolderOverride(const QString &folder);
void setIndexFolderOverride(const QString &folder);

} // namespace AppPaths
