#pragma once

#include <gio/gio.h>

#include <QString>
#include <functional>

// The questions GIO asks while it mounts or unmounts (a password, a host key to trust, programs
// that keep a volume busy), put to the user through UserPrompts in Chinese and answered
// without waiting on the user-interface thread.
namespace MountQuestions {

// A new operation for the volume or address called name; the caller owns the reference.
GMountOperation *make(const QString &name);

// The system may give up on a busy volume while its question is still open (gvfs does, and
// leaves the answer to no one). Then: true, and then(choice) runs once the question is answered,
// at once when it was already (-1: turned down). False when the operation asked no such question.
bool afterBusyAnswer(GMountOperation *operation, std::function<void(int)> then);

// The Chinese of the choices GIO's backends offer in English; others stay as they are.
QString choiceText(const QString &choice);

// "name (PID n)" of each process, from its command line in /proc.
QStringList processNames(const QList<qint64> &pids);

} // namespace MountQuestions
