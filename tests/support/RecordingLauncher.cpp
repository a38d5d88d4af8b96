/*
 * Launches and default-application changes are appended to one list in call order and answered
 * with results set beforehand, while application queries return preset lists and leave no record.
 * Recorders nest like a stack, each keeping the one it replaced, so they must be destroyed in
 * reverse order of construction.
 */
#include "RecordingLauncher.h"

namespace {
Launcher *g_current = nullptr;
}

RecordingLauncher::RecordingLauncher()
    : m_previous(g_current)
{
    // Only after m_previous has taken the old value: with A alive, building B stores A there.
    g_current = this;
    Launcher::setInstance(this);
}

RecordingLauncher::~RecordingLauncher()
{
    g_current = m_previous;
    // Null when the outermost recorder ends.
    Launcher::setInstance(m_previous);
}

Launcher::Result RecordingLauncher::openFile(const QString &path)
{
    calls.push_back({ Kind::OpenFile, path, QString() });
    return openFileResult;
}

Launcher::Result RecordingLauncher::openFolder(const QString &path)
{
    calls.push_back({ Kind::OpenFolder, path, QString() });
    return launchResult;
}

Launcher::Result RecordingLauncher::showItem(const QString &path)
{
    calls.push_back({ Kind::ShowItem, path, QString() });
    return launchResult;
}

Launcher::Result RecordingLauncher::openWith(const QString &applicationId, const QString &path)
{
    calls.push_back({ Kind::OpenWith, path, applicationId });
    return launchResult;
}

Launcher::Result RecordingLauncher::openWithCommand(const QString &commandLine, const QString &path)
{
    calls.push_back({ Kind::OpenWithCommand, path, commandLine });
    return launchResult;
}

Launcher::Result RecordingLauncher::startProgram(const QString &program, const QString &workingDirectory)
{
    calls.push_back({ Kind::StartProgram, program, workingDirectory });
    return launchResult;
}

// The path is ignored, so every file gets the same list.
std::vector<Launcher::Application> RecordingLauncher::applicationsFor(const QString &)
{
    return applicationsForType;
}

std::vector<Launcher::Application> RecordingLauncher::allApplications()
{
    return applications;
}

bool RecordingLauncher::setDefaultApplication(const QString &applicationId, const QString &path)
{
    calls.push_back({ Kind::SetDefault, path, applicationId });
    // Any launchResult but Started gives false, with the call still recorded.
    return launchResult == Result::Started;
}
