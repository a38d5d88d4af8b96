#include "core/Launcher.h"

// Placeholder until the GIO launcher lands: refuses every launch.
namespace {
class NoLauncher final : public Launcher
{
public:
    Result openFile(const QString &) override { return Result::Failed; }
    Result openFolder(const QString &) override { return Result::Failed; }
    Result openWith(const QString &, const QString &) override { return Result::Failed; }
    Result openWithCommand(const QString &, const QString &) override { return Result::Failed; }
    Result startProgram(const QString &, const QString &) override { return Result::Failed; }
    std::vector<Application> applicationsFor(const QString &) override { return {}; }
    std::vector<Application> allApplications() override { return {}; }
    bool setDefaultApplication(const QString &, const QString &) override { return false; }
};
} // namespace

Launcher *createPlatformLauncher()
{
    static NoLauncher launcher;
    return &launcher;
}
