// Context selection of the plane scan, case by case, for every orientation.
#include "mg3_context_tables.h"

#include <gtest/gtest.h>

namespace {

using namespace Quillmark;

// Neighbour bits of a flag word.
constexpr std::uint32_t R = 0x10, L = 0x20, A = 0x40, Bw = 0x80;        // significant
constexpr std::uint32_t BR = 0x01, BL = 0x02, AR = 0x04, AL = 0x08;     // diagonals
constexpr std::uint32_t Rp = 0x100, Lp = 0x200, Ap = 0x400, Bp = 0x800; // and positive

TEST(MG3ContextTables, SignificanceContextByOrientation) {
    const struct {
        unsigned subband;
        std::uint32_t flags;
        unsigned context;
    } cases[] = {
        // LL (subband 0 and every approximation correction) and the bands
        // high-pass in y share one table.
        {0, 0, 0},
        {0, BR, 1},
        {0, BR | AL, 2},
        {0, BR | BL | AR | AL, 2},
        {0, A, 3},
        {0, Bw | BR | AL, 3},
        {0, A | Bw, 4},
        {0, R, 5},
        {0, L | AR, 6},
        {0, R | A, 7},
        {0, R | L, 8},
        {0, R | L | A | Bw | BR, 8},
        {1, L, 5},
        {5, A | Bw | BL, 4},
        {3, R | Bw, 7},
        {7, A, 3},
        // high-pass in x: horizontal and vertical exchanged
        {2, R, 3},
        {2, R | L, 4},
        {2, A, 5},
        {2, Bw | AR, 6},
        {2, A | L, 7},
        {2, A | Bw, 8},
        {6, R | L | BR, 4},
        {2, BR | BL, 2},
        // high-pass in both: diagonals first
        {4, 0, 0},
        {4, R, 1},
        {4, A | L, 2},
        {4, BR, 3},
        {4, BR | R, 4},
        {4, AL | A | Bw, 5},
        {4, BR | BL, 6},
        {4, AR | AL | L, 7},
        {4, BR | BL | AR, 8},
        {8, BR | BL | AR | AL, 8},
        {8, A, 1},
    };
    for (const auto& c : cases) {
        const std::uint8_t* table = significanceContexts(orientationOfSubband(c.subband));
        EXPECT_EQ(table[c.flags & 0xFF], c.context)
            << "subband " << c.subband << " flags 0x" << std::hex << c.flags;
    }
}

TEST(MG3ContextTables, SignContextAndFlipFromHorizontalAndVerticalNeighbours) {
    const struct {
        std::uint32_t flags;
        unsigned context;
        unsigned flip;
    } cases[] = {
        {0, 9, 0},                 // no significant neighbour
        {R | Rp, 12, 0},           // H = +1
        {R, 12, 1},                // H = -1
        {R | Rp | L, 9, 0},        // +1 - 1 = 0
        {R | Rp | L | Lp, 12, 0},  // +2 limited to +1
        {A | Ap, 10, 0},           // V = +1
        {Bw, 10, 1},               // V = -1
        {R | Rp | A, 11, 0},       // H +1, V -1
        {L | Bw | Bp, 11, 1},      // H -1, V +1
        {R | Rp | Bw | Bp, 13, 0}, // H +1, V +1
        {R | L | A | Bw, 13, 1},   // all negative
        {R | Rp | L | Lp | A | Ap | Bw | Bp, 13, 0},
        {L | A | Ap | Bw | Bp, 11, 1}, // H -1, V +1 (limited)
        {R | Rp | L | A | Bw, 10, 1},  // H 0, V -1
        {BR | BL | AR | AL, 9, 0},     // diagonals do not count
    };
    for (const auto& c : cases) {
        const std::uint8_t entry = signContexts()[(c.flags >> 4) & 0xFF];
        EXPECT_EQ(entry & 0x1Fu, c.context) << "flags 0x" << std::hex << c.flags;
        EXPECT_EQ(entry >> 7, c.flip) << "flags 0x" << std::hex << c.flags;
    }
}

} // namespace
