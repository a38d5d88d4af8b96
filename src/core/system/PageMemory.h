#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Large arrays in whole pages of their own, given back to the system as soon as they
// are freed. The C library's heap keeps the pages of a large block that came and went,
// and after one raises the size from which it asks the system at all: the arrays of a
// folder of a million rows would stay behind as holes in the heap once it is left.
namespace PageMemory {

constexpr std::size_t kThreshold = 64 * 1024; // smaller arrays live in the ordinary heap
void *allocate(std::size_t bytes); // throws std::bad_alloc
void release(void *block, std::size_t bytes);
// Sets the C library's heaps to hand back what is freed at their end, whatever was allocated
// before: by default, once a large block was freed, a heap keeps up to 64 MB free at its end
// for good (the index walk at start left some 20 MB so in every run). Called once at start.
void keepHeapsLean();
// Gives the system back the free pages of the C library's heaps. It takes each heap's lock in
// turn: call it from a thread of the window's priority, at the end of a large piece of work.
void giveBackFreeHeap();

} // namespace PageMemory

template <typename T> struct PageAllocator
{
    using value_type = T;
    PageAllocator() = default;
    template <typename U> PageAllocator(const PageAllocator<U> &) { }
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes < PageMemory::kThreshold ? ::operator new(bytes) : PageMemory::allocate(bytes));
    }
    void deallocate(T *block, std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < PageMemory::kThreshold)
            ::operator delete(block);
        else
            PageMemory::release(block, bytes);
    }
    template <typename U> bool operator==(const PageAllocator<U> &) const { return true; }
};

template <typename T> using PageVector = std::vector<T, PageAllocator<T>>;
