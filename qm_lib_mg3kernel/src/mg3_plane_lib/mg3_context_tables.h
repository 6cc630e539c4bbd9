#pragma once

#include <cstdint>

namespace Quillmark {

// Neighbour bits of a coefficient's flag word.
namespace MG3Flag {
inline constexpr std::uint32_t kBelowRight = 0x0001;
inline constexpr std::uint32_t kBelowLeft = 0x0002;
inline constexpr std::uint32_t kAboveRight = 0x0004;
inline constexpr std::uint32_t kAboveLeft = 0x0008;
inline constexpr std::uint32_t kRight = 0x0010;
inline constexpr std::uint32_t kLeft = 0x0020;
inline constexpr std::uint32_t kAbove = 0x0040;
inline constexpr std::uint32_t kBelow = 0x0080;
inline constexpr std::uint32_t kRightPositive = 0x0100;
inline constexpr std::uint32_t kLeftPositive = 0x0200;
inline constexpr std::uint32_t kAbovePositive = 0x0400;
inline constexpr std::uint32_t kBelowPositive = 0x0800;
inline constexpr std::uint32_t kRefined = 0x1000;
inline constexpr std::uint32_t kSignificant = 0x2000;
} // namespace MG3Flag

// Which significance table a subband uses.
enum class MG3Orientation : std::uint8_t {
    lowHigh = 0, // LL and the bands high-pass in y
    highLow = 1, // high-pass in x
    highHigh = 2,
};

MG3Orientation orientationOfSubband(unsigned subband);

// Contexts of the MQ-coded planes, indexed directly by bits of a flag word.
// significance: by the low 8 bits (contexts 0-8).
const std::uint8_t* significanceContexts(MG3Orientation orientation);
// sign: by bits 4-11 (contexts 9-13), the sign XOR bit in bit 7.
const std::uint8_t* signContexts();

inline constexpr unsigned kFirstRefinementContext = 14; // no significant neighbour
inline constexpr unsigned kNeighbourRefinementContext = 15;
inline constexpr unsigned kLaterRefinementContext = 16;

} // namespace Quillmark
