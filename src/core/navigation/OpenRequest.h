#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a start of Tarnwick, or another program, asks the window to show: folders, files
// (shown in their folder, selected) and addresses that name no local file, which are only
// reported. Made from the command line in the process that was started, handed to the
// running window over the instance channel, and looked up there on a worker.
namespace OpenRequest {

struct Target
{
    enum class Kind {
        Path, // an absolute path, exact (names as FileName reads them)
        NotLocal, // an address of another kind, as given: reported, never opened
    };
    Kind kind = Kind::Path;
    QString text;
    bool operator==(const Target &) const = default;
};

// Command-line arguments, decoded as file names, into targets: a "file:" URI by its bytes, any
// other "scheme:/..." address as NotLocal, everything else a path, relative ones to the working
// folder. Empty arguments are skipped.
QList<Target> fromArguments(const QStringList &arguments, const QString &workingFolder);

// vindle's command line as the text of a name search: the words joined by spaces, a "file:" URI
// (what a desktop hands over for a file dropped onto the program's icon) standing for the name
// of what it names.
QString searchTextOf(const QStringList &arguments);

// One request as it travels: a versioned header, the activation token the desktop gave the
// start (handed on so the window may come to the front), then every target as its kind and its
// bytes, each counted, so any name travels unchanged.
QByteArray encode(const QList<Target> &targets, const QByteArray &activationToken = {});
struct Request
{
    QList<Target> targets;
    QByteArray activationToken;
};
// Empty for anything but a whole request of this form.
std::optional<Request> decode(QByteArrayView bytes);
inline constexpr qsizetype MaxBytes = qsizetype(16) << 20;
inline constexpr qsizetype MaxTargets = 4096;

// What the window shows for a target. Asks the file system: call from a worker.
struct Shown
{
    QString folder; // empty when nothing can be shown
    QString select; // the item to select in it, a full path; empty for a folder
    QString problem; // why it cannot be shown, for the user
};
Shown lookUp(const Target &target);

// The problems of several targets in one message; empty when there are none.
QString problemMessage(const QList<Shown> &shown);

} // namespace OpenRequest
