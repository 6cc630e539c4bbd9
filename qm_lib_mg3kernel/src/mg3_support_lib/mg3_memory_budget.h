#pragma once

#include <cstdint>

namespace Quillmark {

// The memory the kernel may give the buffers of one decode (a coded
// sub-block's samples, coefficients and flags) and the decoded sub-blocks
// it keeps across decodes: a quarter of the machine's physical memory, or
// the host's budget when that is less.
class MG3MemoryBudget {
public:
    static std::uint64_t bytes();
    // The host's budget (the imaging library's); 0 removes it.
    static void setHostLimit(std::uint64_t bytes);
    static std::uint64_t hostLimit();
    static std::uint64_t physicalShare();
};

} // namespace Quillmark
