#pragma once

#include <cstdint>

// Sample type codes of the generation-3 kernel (0 to 14): storage size, bits
// that carry value and sign.
namespace Quillmark {

unsigned storageBits(std::int32_t dataType);
unsigned storageBytes(std::int32_t dataType);
unsigned valueBits(std::int32_t dataType);
bool isSignedType(std::int32_t dataType);

} // namespace Quillmark
