#pragma once

#include "core/namespace/FileName.h"

#include "ScratchVolume.h"

#include <QByteArray>
#include <QString>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Files named by their bytes, for trash tests whose names are no valid text.
namespace TrashFixtures {

inline bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(FileName::encode(path).constData(), &st) == 0;
}

inline bool makeFolders(const QString &path)
{
    const QByteArray bytes = FileName::encode(path);
    for (qsizetype slash = bytes.indexOf('/', 1); slash > 0; slash = bytes.indexOf('/', slash + 1))
        ::mkdir(bytes.left(slash).constData(), 0755);
    return ::mkdir(bytes.constData(), 0755) == 0 || errno == EEXIST;
}

// Writes content to path, making its folders.
inline QString writeFile(const QString &path, const QByteArray &content)
{
    makeFolders(path.left(path.lastIndexOf(QLatin1Char('/'))));
    const int fd = ::open(FileName::encode(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (::write(fd, content.constData(), size_t(content.size())) != content.size())
            ::unlink(FileName::encode(path).constData());
        ::close(fd);
    }
    return path;
}

inline QByteArray readFile(const QString &path)
{
    const int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    QByteArray out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, n);
    ::close(fd);
    return out;
}

// Points the home trash into folder for the lifetime of the object.
class HomeTrashIn
{
public:
    explicit HomeTrashIn(const QString &folder)
        : m_saved(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", FileName::encode(folder));
    }
    ~HomeTrashIn()
    {
        if (m_saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_saved);
    }
    HomeTrashIn(const HomeTrashIn &) = delete;
    HomeTrashIn &operator=(const HomeTrashIn &) = delete;

private:
    QByteArray m_saved;
};

// Where a test trashes: a folder beside the home trash, or a volume of its own.
struct Place
{
    const char *what;
    std::optional<ScratchVolume::Kind> volume;
};

// Runs body(place, root) for every place, root being the folder to trash from; the test is skipped
// when a volume cannot be mounted here, and stops at the first fatal failure.
template <typename Body> void onEachPlace(std::initializer_list<Place> places, const QString &homeRoot, Body body)
{
    for (const Place &place : places) {
        SCOPED_TRACE(place.what);
        std::unique_ptr<ScratchVolume> volume;
        if (place.volume) {
            volume = std::make_unique<ScratchVolume>(*place.volume, 16);
            if (!volume->mounted())
                GTEST_SKIP() << "needs root to mount a volume";
        }
        body(place, volume ? volume->root() : homeRoot);
        if (::testing::Test::HasFatalFailure() || ::testing::Test::IsSkipped())
            return;
    }
}

} // namespace TrashFixtures
