#pragma once

#include "TempTree.h"
#include "core/index/IndexRebuildThread.h"
#include "core/settings/AppPaths.h"
#include "core/system/VolumeList.h"
#include "core/system/VolumeMonitor.h"
#include "tarnwick/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// A control of the main window by its object name (its name in the window's design). Controls of
// the windows it owns (the file list export has a "Panel1" too) are not its own.
template <class T> T *control(const QObject &window, const QString &name)
{
    std::vector<T *> own;
    for (T *found : window.findChildren<T *>(name)) {
        bool inOtherWindow = false;
        for (QObject *o = found->parent(); o && o != &window; o = o->parent()) {
            auto *widget = qobject_cast<QWidget *>(o);
            if (widget && widget->isWindow() && !qobject_cast<QMenu *>(widget))
                inOtherWindow = true;
        }
        if (!inOtherWindow)
            own.push_back(found);
    }
    if (own.size() != 1) {
        ADD_FAILURE() << own.size() << " controls named " << name.toStdString();
        return nullptr;
    }
    return own.front();
}

// Runs what a timer of the window runs at its tick ("Timer1", "Timer2"), as the tick would.
inline void tick(const QObject &window, const QString &timer)
{
    if (QTimer *t = control<QTimer>(window, timer))
        QMetaObject::invokeMethod(t, "timeout");
}

// The drop handlers of the file list and the tabs. No drag carries a source under the
// offscreen platform the tests run on (its drags end at once), so no drop event can reach them.
struct MainWindowDrops
{
    static bool acceptsListDrop(MainWindow &window, const QObject *source) { return window.acceptsListDrop(source); }
    static void dropOnListRow(MainWindow &window, QWidget *viewport, const QPoint &pos)
    {
        window.dropOnListRow(viewport, pos);
    }
    static bool acceptsTabDrop(MainWindow &window, const QObject *source) { return window.acceptsTabDrop(source); }
    static void dropOnTab(MainWindow &window, const QPoint &pos) { window.dropOnTab(pos); }
};

// The main window on a machine of its own: a private home (and XDG folders under it), settings
// folder and index folder, and a fixed list of volumes made of temporary folders. The index
// rebuild at start and Timer1's walk only those volumes, the drive buttons show them, and
// nothing depends on what the machine's own folders hold (a ~/Desktop, a mounted disk).
// Make it before the window and let it go after.
class MainWindowFixture
{
public:
    MainWindowFixture()
    {
        for (const char *name : kEnvironment)
            m_savedEnvironment.push_back(
                qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        home = machine.folder("home");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(machine.folder("home/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(machine.folder("home/.local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(machine.folder("home/.cache")));
        settingsFolder = machine.folder("settings");
        indexFolder = machine.folder("index");
        AppPaths::setSettingsFolderOverride(settingsFolder);
        AppPaths::setIndexFolderOverride(indexFolder);
        Volume volume;
        volume.mountPoint = machine.folder("volumes/0");
        volume.device = QStringLiteral("8:1");
        setVolumes({ volume });
    }
    ~MainWindowFixture()
    {
        form.reset();
        VolumeList::setSource({});
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
        for (size_t i = 0; i < std::size(kEnvironment); ++i) {
            if (m_savedEnvironment[i])
                qputenv(kEnvironment[i], *m_savedEnvironment[i]);
            else
                qunsetenv(kEnvironment[i]);
        }
    }
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    // The volumes the window knows from now on, in place of the mount table.
    void setVolumes(std::vector<Volume> volumes)
    {
        VolumeList::setSource([volumes = std::move(volumes)] { return volumes; });
    }
    // The machine's mounts, only those under folder (a loop volume a test mounts there).
    void setVolumesMountedUnder(const QString &folder)
    {
        VolumeList::setSource([folder] {
            std::vector<Volume> under;
            for (const Volume &v : VolumeList::mounted()) {
                if (v.mountPoint.startsWith(folder + QLatin1Char('/')))
                    under.push_back(v);
            }
            return under;
        });
    }
    static std::vector<Volume> volumes() { return VolumeList::current(); }
    QString settingsFile(const QString &name) const { return settingsFolder + QLatin1Char('/') + name; }

    // Starts the window, shows it and lets it take its first events.
    MainWindow &start(const QList<OpenRequest::Shown> &asked = {})
    {
        form = std::make_unique<MainWindow>(asked);
        form->show();
        QCoreApplication::processEvents();
        return *form;
    }

    TempTree machine;
    QString home;
    QString settingsFolder;
    QString indexFolder;
    std::unique_ptr<MainWindow> form;

private:
    static constexpr const char *kEnvironment[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" };
    std::vector<std::optional<QByteArray>> m_savedEnvironment;
};
