/*
 * Replaces the global operator new and delete so that every allocation through them is counted.
 * Each block carries its requested size in a header in front of the returned pointer. The running
 * total and its high-water mark live in two atomics, which the pwtest functions read and reset.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* allocate(std::size_t size) {
    // One max_align_t of extra space holds the size, so the pointer handed out, one max_align_t
    // past the block, keeps malloc's alignment.
    auto* block = static_cast<std::max_align_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    // Adds the size and reads the new total in one atomic step, so concurrent allocations each see
    // a distinct total.
    const std::int64_t now = liveBytes += static_cast<std::int64_t>(size);
    std::int64_t peak = peakBytes.load();
    // Raises the peak only while this total exceeds it; a failed exchange reloads peak, so a
    // larger value stored by another thread ends the loop.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return block + 1;
}

void deallocate(void* pointer) noexcept {
    if (pointer == nullptr)
        return;
    auto* block = static_cast<std::max_align_t*>(pointer) - 1;
    // Subtracts the size stored at allocation, which is why the sized deletes can ignore their
    // size argument.
    liveBytes -= static_cast<std::int64_t>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // The nothrow forms turn the bad_alloc from allocate into a null result.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* pointer) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    deallocate(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    deallocate(pointer);
}

namespace pwtest {

std::int64_t liveBytes() {
    return ::liveBytes.load();
}

std::int64_t peakBytes() {
    return ::peakBytes.load();
}

// Starts a new measurement from the bytes live now, so a later peakBytes minus this value is the
// most an operation added on top.
void resetPeak() {
    ::peakBytes = ::liveBytes.load();
}

} // namespace pwtest
