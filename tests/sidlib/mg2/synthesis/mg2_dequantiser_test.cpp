/*
 * Tests for MG2Dequantiser, which turns quantised indices into coefficient values. The tests check
 * dead-zone reconstruction for single values, including the case where a step of 0 gives zeros.
 * They check that dither is subtracted as the step times the pattern value at the subband position
 * shifted by the offsets, and that dither with more than one band is refused with a catalogue
 * message.
 */
#include "mg2_dequantiser.h"
#include "mg2_dither_pattern.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quillmark {
namespace {

TEST(MG2Dequantiser, DeadZoneReconstruction) {
    struct Case {
        float step;
        int32_t i;
        float expected;
    };
    // Each nonzero index gives sign(i) times (step/2 + (|i| - 0.44) times step). For step 2 and i
    // = 46 that is 1 + 45.56 times 2 = 92.12. For step 0.5 and i = 3 it is 0.25 + 2.56 times 0.5 =
    // 1.53.
    const Case cases[] = {
        {2.0f, 1, 2.12f},     {2.0f, -1, -2.12f}, {2.0f, 46, 92.12f},
        {2.0f, -46, -92.12f}, {2.0f, 45, 90.12f}, {2.0f, 0, 0.0f},
        {0.0f, 7, 0.0f},      {0.5f, 3, 1.53f},   {2.0f, 30000, 2.0f / 2 + (30000 - 0.44f) * 2.0f},
    };
    for (const Case& c : cases) {
        MG2Dequantiser q(false, c.step, 0, 0);
        EXPECT_FLOAT_EQ(q.value(c.i), c.expected) << c.step << " " << c.i;
    }
    // The table and the direct formula agree at its edge.
    MG2Dequantiser q(false, 1.7f, 0, 0);
    // EXPECT_EQ rather than EXPECT_FLOAT_EQ: both routes must give bit-identical floats for this
    // order of operations.
    const float h = 1.7f / 2.0f;
    EXPECT_EQ(q.value(45), h + (45.0f - 0.44f) * 1.7f);
    EXPECT_EQ(q.value(-46), (-46.0f + 0.44f) * 1.7f - h);
}

TEST(MG2Dequantiser, DitherIsSubtractedAtTheSubbandPlaceWithTheOffsets) {
    const std::vector<int32_t> in = {1, 0, -1, 2, 0, 0};
    const int32_t x = 126, y = 127; // wraps in both directions
    const uint8_t ox = 3, oy = 5;
    std::vector<float> plain(6), dithered(6);
    MG2Dequantiser(false, 2.0f, ox, oy).apply(in.data(), 3, 2, 1, x, y, plain.data(), 3, 6);
    MG2Dequantiser(true, 2.0f, ox, oy).apply(in.data(), 3, 2, 1, x, y, dithered.data(), 3, 6);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The pattern is read at the subband position plus the offsets. For the first value
            // that is row 127 + 5 = 132 and column 126 + 3 = 129.
            const float pattern = mg2DitherValue(std::size_t(y + r + oy), std::size_t(x + c + ox));
            EXPECT_FLOAT_EQ(dithered[std::size_t(r * 3 + c)],
                            plain[std::size_t(r * 3 + c)] - 2.0f * pattern);
        }
    }
    // plain[0] is index 1 at step 2, the 2.12 of the first case.
    EXPECT_FLOAT_EQ(plain[0], 2.12f);

    // A step of 0 gives zeros, dither or not.
    std::vector<float> zero(6, 9.0f);
    MG2Dequantiser(true, 0.0f, ox, oy).apply(in.data(), 3, 2, 1, x, y, zero.data(), 3, 6);
    EXPECT_EQ(zero, std::vector<float>(6, 0.0f));
}

TEST(MG2Dequantiser, DitherNeedsOneBand) {
    const std::vector<int32_t> in(8, 1);
    std::vector<float> out(8);
    try {
        MG2Dequantiser(true, 1.0f, 0, 0).apply(in.data(), 2, 2, 2, 0, 0, out.data(), 2, 4);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The refusal is identified by its catalogue text, not by its class.
        EXPECT_STREQ(e.text(), lookupMessage(0x1000012));
    }
    // Without dither several bands are fine, plane after plane.
    MG2Dequantiser(false, 1.0f, 0, 0).apply(in.data(), 2, 2, 2, 0, 0, out.data(), 2, 4);
    // out[7] is index 1 at step 1: 0.5 + (1 - 0.44) = 1.06.
    EXPECT_FLOAT_EQ(out[7], 0.5f + 0.56f);
}

} // namespace
} // namespace Quillmark
