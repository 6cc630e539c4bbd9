/*
 * Answers storage size, value width and signedness for a sample type code by indexing one constant
 * table. Each function except isSignedType throws UnimplementedException for a code outside 0 to
 * 14; isSignedType answers false instead.
 */
#include "mg3_types.h"

#include "qm_exception.h"

#include <array>

namespace Quillmark {

namespace {

struct TypeProperties {
    unsigned storageBits;
    unsigned valueBits;
    bool isSigned;
};

// Each row is indexed by its type code and gives storage bits, value bits and the signed flag;
// every signed row gives one value bit fewer than its storage width.
constexpr std::array<TypeProperties, 15> kTypes{{
    {0, 0, false},
    {8, 0, false},
    {16, 0, false},
    {24, 0, false},
    {32, 0, false},
    {8, 8, false},
    {8, 7, true},
    {16, 16, false},
    {16, 15, true},
    {32, 32, false},
    {32, 31, true},
    {64, 64, false},
    {64, 63, true},
    {32, 24, false},
    {64, 48, false},
}};

// The line argument is passed on into the exception raised for an unknown code.
const TypeProperties& properties(std::int32_t dataType, int line) {
    if (dataType < 0 || static_cast<std::size_t>(dataType) >= kTypes.size())
        throw UnimplementedException("mg3_types", line);
    return kTypes[static_cast<std::size_t>(dataType)];
}

} // namespace

unsigned storageBits(std::int32_t dataType) {
    return properties(dataType, 84).storageBits;
}

unsigned storageBytes(std::int32_t dataType) {
    const unsigned bits = properties(dataType, 84).storageBits;
    // Rounds up to whole bytes, for example 24 bits to 3 bytes and 0 bits to 0 bytes.
    return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

unsigned valueBits(std::int32_t dataType) {
    return properties(dataType, 119).valueBits;
}

bool isSignedType(std::int32_t dataType) {
    // Bounds are checked inline, so an unknown code answers false instead of throwing.
    return dataType >= 0 && static_cast<std::size_t>(dataType) < kTypes.size() &&
           kTypes[static_cast<std::size_t>(dataType)].isSigned;
}

} // namespace Quillmark
