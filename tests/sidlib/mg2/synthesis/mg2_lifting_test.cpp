/*
 * Checks mg2Synthesize97, the lifting synthesis that rebuilds positions of a line from its
 * low-pass and high-pass samples, and mg2MirrorPosition, which folds positions past either end
 * back into the line. Each band window is passed as a pointer to its first sample, that sample's
 * index in the band, a sample count and a stride, so a caller can hand over just the part of a
 * band it holds. Results are compared against a constant, the whole line, each column alone and a
 * convolution reference. A window short of samples must throw the message code given in the call.
 */
#include "mg2_encoder.h"
#include "mg2_lifting97.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace Quillmark {
namespace {

// A constant low-pass band of c times kK synthesizes to c; the first synthesis test checks this
// with c = 3.
constexpr double kK = 1.230174104914001;

// Rounds v / 2 up for both signs, since integer division truncates toward zero: 3 gives (3 + 1) /
// 2 = 2, and -3 gives -(3 / 2) = -1, the ceiling of -1.5.
int64_t ceilHalf(int64_t v) {
    return v >= 0 ? (v + 1) / 2 : -(-v / 2);
}

TEST(MG2Lifting, MirrorPositionsFoldAgainAndAgain) {
    struct Case {
        int64_t p, n, expected;
    };
    // Positions reflect about the end samples without repeating them, folding again until inside:
    // 8 in 5 reflects about 4 to 0, while 9 goes to -1 and then about 0 to 1; with n = 1 every
    // position folds to 0.
    const Case cases[] = {
        {-1, 5, 1}, {-4, 5, 4}, {5, 5, 3},  {8, 5, 0},  {9, 5, 1},  {-9, 5, 1},
        {2, 2, 0},  {3, 2, 1},  {-1, 2, 1}, {-2, 2, 0}, {7, 2, 1},  {0, 1, 0},
        {5, 1, 0},  {-3, 1, 0}, {3, 3, 1},  {4, 3, 0},  {-3, 3, 1}, {2, 5, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mg2MirrorPosition(c.p, c.n), c.expected) << c.p << " in " << c.n;
}

// Synthesizes positions start..end of a line whose bands are passed whole, stride 1, one value per
// sample; the line length is the two band sizes together.
std::vector<float> synthesize(const std::vector<float>& low, const std::vector<float>& high,
                              int64_t start, int64_t end) {
    std::vector<float> out(std::size_t(end - start + 1));
    std::vector<float> scratch;
    mg2Synthesize97({low.data(), 0, int64_t(low.size()), 1},
                    {high.data(), 0, int64_t(high.size()), 1}, int64_t(low.size() + high.size()),
                    start, end, 1, out.data(), 1, 0x1000021, scratch);
    return out;
}

TEST(MG2Lifting, ConstantLowPassGivesTheConstantOverK) {
    for (int64_t n = 2; n <= 40; ++n) {
        // A line of n samples has (n + 1) / 2 low-pass and n / 2 high-pass samples, so odd n
        // exercises the unpaired last low-pass sample.
        std::vector<float> low(std::size_t((n + 1) / 2), float(3.0 * kK));
        std::vector<float> high(std::size_t(n / 2), 0.0f);
        for (float v : synthesize(low, high, 0, n - 1))
            ASSERT_NEAR(v, 3.0f, 1e-5) << n;
    }
    // One sample has no high-pass partner: K x gives x, as for a constant.
    EXPECT_NEAR(synthesize({float(2.5 * kK)}, {}, 0, 0)[0], 2.5f, 1e-6);
}

// Random low-pass and high-pass samples of a signal of n samples.
struct Signal {
    std::vector<float> low, high;
    Signal(int64_t n, std::mt19937& random, float range)
        : low(std::size_t((n + 1) / 2)), high(std::size_t(n / 2)) {
        std::uniform_real_distribution<float> value(-range, range);
        for (float& v : low)
            v = value(random);
        for (float& v : high)
            v = value(random);
    }
};

TEST(MG2Lifting, PartsOfALineEqualTheWholeLineFromTheWindowsTheTreeGives) {
    std::mt19937 random(7);
    for (int64_t n = 2; n <= 40; ++n) {
        const Signal signal(n, random, 100.0f);
        const std::vector<float>& low = signal.low;
        const std::vector<float>& high = signal.high;
        const std::vector<float> whole = synthesize(low, high, 0, n - 1);
        for (int64_t start = 0; start < n; start += 3) {
            for (int64_t end = start; end < n; end += 4) {
                // The windows of the child rectangles: low from ceil((s - 3) /
                // 2), high from ceil((s - 5) / 2), both to (e + 3) / 2.
                const int64_t lowFirst = std::max<int64_t>(0, ceilHalf(start - 3));
                // For start = 6 and end = 10 this gives low samples 2..6 and high samples 1..6,
                // clamped to the bands, so the test proves these windows hold every sample the
                // synthesis reads.
                const int64_t highFirst = std::max<int64_t>(0, ceilHalf(start - 5));
                const int64_t lowLast = std::min<int64_t>(int64_t(low.size()) - 1, (end + 3) / 2);
                const int64_t highLast = std::min<int64_t>(int64_t(high.size()) - 1, (end + 3) / 2);
                std::vector<float> out(std::size_t(end - start + 1));
                std::vector<float> scratch;
                mg2Synthesize97({low.data() + lowFirst, lowFirst, lowLast - lowFirst + 1, 1},
                                {high.data() + highFirst, highFirst, highLast - highFirst + 1, 1},
                                n, start, end, 1, out.data(), 1, 0x1000021, scratch);
                // An exact comparison, not a tolerance: the partial synthesis must do the same
                // arithmetic as the whole line, bit for bit.
                for (int64_t p = start; p <= end; ++p)
                    ASSERT_EQ(out[std::size_t(p - start)], whole[std::size_t(p)])
                        << n << " " << start << ".." << end;
            }
        }
    }
}

TEST(MG2Lifting, VectorSamplesTransformEveryColumnAsItsOwnLine) {
    const int64_t n = 11, width = 3;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // 11 samples split into 6 low-pass and 5 high-pass, each holding width values side by side, so
    // value c of sample i sits at i * width + c.
    std::vector<float> low(6 * width), high(5 * width);
    for (float& v : low)
        v = value(random);
    for (float& v : high)
        v = value(random);
    std::vector<float> out(std::size_t(n * width));
    std::vector<float> scratch;
    mg2Synthesize97({low.data(), 0, 6, width}, {high.data(), 0, 5, width}, n, 0, n - 1, width,
                    out.data(), width, 0x100001e, scratch);
    for (int64_t c = 0; c < width; ++c) {
        std::vector<float> l, h;
        for (int64_t i = 0; i < 6; ++i)
            l.push_back(low[std::size_t(i * width + c)]);
        for (int64_t i = 0; i < 5; ++i)
            h.push_back(high[std::size_t(i * width + c)]);
        // Each column, taken out as its own line, must give exactly its column of the joint
        // result.
        const std::vector<float> line = synthesize(l, h, 0, n - 1);
        for (int64_t p = 0; p < n; ++p)
            EXPECT_EQ(out[std::size_t(p * width + c)], line[std::size_t(p)]);
    }
}

TEST(MG2Lifting, AgreesWithTheConvolutionSynthesis) {
    std::mt19937 random(11);
    for (int64_t n = 1; n <= 40; ++n) {
        for (int trial = 0; trial < 5; ++trial) {
            const Signal signal(n, random, 200.0f);
            const std::vector<float>& low = signal.low;
            const std::vector<float>& high = signal.high;
            const std::vector<float> ours = synthesize(low, high, 0, n - 1);
            const std::vector<double> reference =
                mg2test::synthesis97ByConvolution(std::vector<double>(low.begin(), low.end()),
                                                  std::vector<double>(high.begin(), high.end()));
            ASSERT_EQ(reference.size(), std::size_t(n));
            // Tolerance scales with the largest reference magnitude, as float rounding grows with
            // the signal.
            double scale = 0;
            for (double r : reference)
                scale = std::max(scale, std::abs(r));
            for (int64_t p = 0; p < n; ++p)
                ASSERT_NEAR(ours[std::size_t(p)], reference[std::size_t(p)], 1e-5 * scale)
                    << "n " << n << " position " << p;
        }
    }
}

TEST(MG2Lifting, MissingSamplesThrowTheGivenMismatch) {
    std::vector<float> low(10, 1.0f), high(10, 0.0f);
    std::vector<float> out(4), scratch;
    try {
        // Output 10..13 needs low samples from 4; the window starts at 5.
        mg2Synthesize97({low.data(), 5, 5, 1}, {high.data(), 0, 10, 1}, 20, 10, 13, 1, out.data(),
                        1, 0x1000020, scratch);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The reported text is the catalogue entry of the code passed in the call.
        EXPECT_STREQ(e.text(), lookupMessage(0x1000020));
    }
}

} // namespace
} // namespace Quillmark
