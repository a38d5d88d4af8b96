#pragma once

#include "core/system/Launcher.h"

#include <QString>
#include <vector>

// Records every launch instead of starting a program. Installs itself as the
// process instance for its lifetime and restores the previous one afterwards.
class RecordingLauncher final : public Launcher
{
public:
    enum class Kind { OpenFile, OpenFolder, ShowItem, OpenWith, OpenWithCommand, StartProgram, SetDefault };

    struct Call
    {
        Kind kind;
        QString path; // the file or folder; the program for StartProgram
        QString application; // application id, command line, or working directory for StartProgram
        bool operator==(const Call &other) const = default;
    };

    RecordingLauncher();
    ~RecordingLauncher() override;

    Result openFile(const QString &path) override;
    Result openFolder(const QString &path) override;
    Result showItem(const QString &path) override;
    Result openWith(const QString &applicationId, const QString &path) override;
    Result openWithCommand(const QString &commandLine, const QString &path) override;
    Result startProgram(const QString &program, const QString &workingDirectory) override;
    std::vector<Application> applicationsFor(const QString &path) override;
    std::vector<Application> allApplications() override;
    bool setDefaultApplication(const QString &applicationId, const QString &path) override;

    std::vector<Call> calls;

    // What the fake answers.
    Result openFileResult = Result::Started;
    Result launchResult = Result::Started; // every other launch
    std::vector<Application> applicationsForType;
    std::vector<Application> applications;

private:
    Launcher *m_previous;
};
