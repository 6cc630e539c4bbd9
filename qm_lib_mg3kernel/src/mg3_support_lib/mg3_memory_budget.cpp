/*
 * Computes the kernel's memory budget as a quarter of physical memory, lowered to the host's limit
 * when one is set; the host limit sits in a process-wide atomic so any thread may set or read it.
 */
#include "mg3_memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace Quillmark {

namespace {

// When the machine does not tell its memory.
constexpr std::uint64_t kAssumedPhysical = std::uint64_t{4} << 30;

// Relaxed order is enough because the limit is a lone value and publishes no other data.
std::atomic<std::uint64_t> host{0};

} // namespace

std::uint64_t MG3MemoryBudget::physicalShare() {
    // Computed once, on the first call, then cached. If sysconf cannot tell the size, 4 GiB is
    // assumed, giving a share of 1 GiB.
    static const std::uint64_t share = [] {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        const std::uint64_t physical = pages > 0 && pageSize > 0
                                           ? std::uint64_t(pages) * std::uint64_t(pageSize)
                                           : kAssumedPhysical;
        return physical / 4;
    }();
    return share;
}

std::uint64_t MG3MemoryBudget::bytes() {
    const std::uint64_t limit = host.load(std::memory_order_relaxed);
    // Zero means no host limit. With 16 GiB physical the share is 4 GiB: a host limit of 2 GiB
    // gives 2 GiB, and one of 8 GiB still gives 4 GiB.
    return limit == 0 ? physicalShare() : std::min(limit, physicalShare());
}

void MG3MemoryBudget::setHostLimit(std::uint64_t bytes) {
    host.store(bytes, std::memory_order_relaxed);
}

std::uint64_t MG3MemoryBudget::hostLimit() {
    return host.load(std::memory_order_relaxed);
}

} // namespace Quillmark
