/*
 * Computes row sizes for PxFormat and holds the process-wide memory budget, an atomic any thread
 * may read or change, which every buffer-size check in the library goes through. pxBudgetedBytes
 * returns 0 on overflow or when the total is over budget, so 0 always means "do not allocate".
 * Band sizes are capped at the smaller of the budget and kPxBandBudget.
 */
#include "px_format.h"

#include <algorithm>
#include <atomic>

namespace {
// pxEnter's default: 0x800000 kilobytes.
std::atomic<uint64_t> budget{uint64_t{0x800000} * 1024};
} // namespace

// Pixel-type code 1, the packed one-bit type, and any unknown code give 0.
int PxFormat::samples() const {
    switch (pixelType.code()) {
    case 2:
        return 1;
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return 0;
    }
}

// For example, width 10 gives 2 bytes as one-bit data and 30 bytes with three samples.
uint64_t PxFormat::rowBytes() const {
    if (size.width <= 0)
        return 0;
    const auto width = static_cast<uint64_t>(size.width);
    return pixelType.code() == 1 ? (width + 7) / 8 : width * static_cast<uint64_t>(samples());
}

bool PxFormat::plausible() const {
    return size.width > 0 && size.height > 0 && pixelType.code() >= 1 && pixelType.code() <= 4;
}

uint64_t pxMemoryBudget() {
    return budget.load();
}

void pxSetMemoryBudget(uint64_t bytes) {
    budget.store(bytes);
}

// A zero row size or row count also gives 0, which callers treat the same as a refusal.
uint64_t pxBudgetedBytes(uint64_t rowBytes, uint64_t rows) {
    uint64_t total = 0;
    if (__builtin_mul_overflow(rowBytes, rows, &total) || total > pxMemoryBudget())
        return 0;
    return total;
}

uint64_t pxBandBudget() {
    return std::min(pxMemoryBudget(), kPxBandBudget);
}

// For 3000-byte rows and wanted 256, the cap of 536870912 / 3000 = 178956 leaves 256. Rows wider
// than the band budget give 0.
int32_t pxBandRows(uint64_t rowBytes, int32_t wanted) {
    if (wanted <= 0)
        return 0;
    if (rowBytes == 0)
        return wanted;
    return int32_t(std::min<uint64_t>(uint64_t(wanted), pxBandBudget() / rowBytes));
}

// On overflow the result saturates at UINT64_MAX instead of wrapping to a small bound.
uint64_t pxMostInflated(uint64_t storedBytes) {
    uint64_t most = 0;
    return __builtin_mul_overflow(storedBytes, kPxDeflateMaxRatio, &most) ? UINT64_MAX : most;
}
