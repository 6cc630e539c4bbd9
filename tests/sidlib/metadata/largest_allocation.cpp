/*
 * Records the largest size ever requested from the global operator new by replacing the whole new
 * and delete family with malloc and free. The array and nothrow forms forward to the plain form,
 * so every request passes one shared atomic maximum, which tests reset, exercise and then read
 * back.
 */
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> largest{0};
} // namespace

namespace Quillmark::test {

void resetLargestAllocation() {
    largest = 0;
}

size_t largestAllocation() {
    return largest;
}

} // namespace Quillmark::test

void* operator new(size_t size) {
    size_t seen = largest.load();
    // On failure compare_exchange_weak reloads seen, so the loop ends once seen is at least size
    // or the store succeeds.
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void* operator new[](size_t size) {
    return operator new(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

void operator delete[](void* memory) noexcept {
    std::free(memory);
}

void operator delete[](void* memory, size_t) noexcept {
    std::free(memory);
}
