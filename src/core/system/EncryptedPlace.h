#pragma once

#include <QString>
#include <functional>

// Where files are kept encrypted on disk: what is made of their content (a thumbnail) is
// not kept outside such a place.
namespace EncryptedPlace {

// Whether the file system that holds path keeps its content encrypted: a stacked one
// (eCryptfs, gocryptfs, CryFS, EncFS, securefs) or one on a device mapped through dm-crypt,
// also below LVM. Reads the mount table and sysfs once per file system for a few seconds:
// call it from a worker.
bool holds(const QString &path);

// Tests say which places are encrypted; an empty function gives the machine's answer back.
void setOverride(std::function<bool(const QString &path)> answer);

} // namespace EncryptedPlace
