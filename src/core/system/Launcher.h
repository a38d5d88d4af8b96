#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Starting other programs. Every launch goes through here so tests record
// launches instead of starting applications. Files are always passed as
// separate arguments, never pasted into a command line.
class Launcher
{
public:
    struct Application
    {
        QString id; // desktop entry id, e.g. "org.example.Editor.desktop"
        QString name; // shown name in the user's language
        QString iconName;
    };

    enum class Result { Started, NoApplication, Failed };

    virtual ~Launcher() = default;

    // The default application of the file's type, working directory = the file's folder.
    virtual Result openFile(const QString &path) = 0;
    // A folder in the desktop's file browser, with the folder as working directory.
    virtual Result openFolder(const QString &path) = 0;
    virtual Result openWith(const QString &applicationId, const QString &path) = 0;
    // A command line typed by the user (the Open-With dialog's custom command); the file is appended as one argument.
    virtual Result openWithCommand(const QString &commandLine, const QString &path) = 0;
    // A program by its full path, no arguments, in the given working directory.
    virtual Result startProgram(const QString &program, const QString &workingDirectory) = 0;

    virtual std::vector<Application> applicationsFor(const QString &path) = 0;
    virtual std::vector<Application> allApplications() = 0;
    virtual bool setDefaultApplication(const QString &applicationId, const QString &path) = 0;

    static Launcher &instance();
    static void setInstance(Launcher *launcher);
};
