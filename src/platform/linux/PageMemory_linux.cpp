#include "core/system/PageMemory.h"

#include <malloc.h>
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

void keepHeapsLean()
{
    // Either setting fixes both thresholds instead of letting a large free raise them.
    ::mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
}

void giveBackFreeHeap()
{
    ::malloc_trim(0);
}

} // namespace PageMemory
