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
    // A folder in Tarnwick: the running one shows it in its current tab, else a new one starts
    // with it (beside this program, or installed); only where there is no Tarnwick, in the
    // desktop's default file browser. The folder is the working directory of what starts.
    virtual Result openFolder(const QString &path) = 0;
    // The folder that holds the item, the item selected, the same way.
    virtual Result showItem(const QString &path) = 0;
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
