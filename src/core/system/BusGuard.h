#pragma once

#include <functional>

// Reading a mapped file that another program has shortened raises SIGBUS.
// Inside the guard such a read ends the guarded call instead of the process.
// The call must hold no resources of its own: plain reads and copies only.
namespace BusGuard {

// False when the mapping ended under the read.
bool run(const std::function<void()> &read);

} // namespace BusGuard
