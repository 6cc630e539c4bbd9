#pragma once

#include "mg3_memory_budget.h"

#include <cstdint>

namespace mg3test {

// The kernel's memory budget lowered, as a host gives one, for a scope; the
// host limit it found is restored at the end.
class ScopedMemoryBudget {
public:
    explicit ScopedMemoryBudget(std::uint64_t bytes)
        : before_(Quillmark::MG3MemoryBudget::hostLimit()) {
        Quillmark::MG3MemoryBudget::setHostLimit(bytes);
    }
    ~ScopedMemoryBudget() { Quillmark::MG3MemoryBudget::setHostLimit(before_); }
    ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
    ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

private:
    std::uint64_t before_;
};

} // namespace mg3test
