/*
 * Hands out zero-filled private memory mapped straight from the kernel; release needs the same
 * size that was allocated.
 */
#include "core/system/PageMemory.h"

#include <sys/mman.h>

namespace PageMemory {

void *allocate(std::size_t bytes)
{
    void *block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    return block;
}

void release(void *block, std::size_t bytes)
{
    ::munmap(block, bytes);
}

} // namespace PageMemory
