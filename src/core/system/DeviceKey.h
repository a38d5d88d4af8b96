#pragma once

#include <QString>

// Which physical device holds a path, so that work on two partitions of one disk counts as work on
// one device. Touches the file system: call it from a worker.
namespace DeviceKey {

// The whole disk of the block device that holds path (or its nearest existing parent); for a file
// system without one (tmpfs, a network file system) the file system itself. Empty when nothing
// on the way exists.
QString of(const QString &path);

} // namespace DeviceKey
