#pragma once

#include <cstddef>

namespace Quillmark::test {

// The largest single request to the global operator new since the last
// reset; lets a test show that a stated length was not allocated up front.
void resetLargestAllocation();
size_t largestAllocation();

} // namespace Quillmark::test
