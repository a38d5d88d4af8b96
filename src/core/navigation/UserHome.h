#pragma once

#include <QString>

// Where the home folder of a user named in a typed "~name" is. Asks the system's user
// database, which may be slow (a directory server): call from a worker.
namespace UserHome {

// Empty when there is no such user.
QString of(const QString &user);

} // namespace UserHome
