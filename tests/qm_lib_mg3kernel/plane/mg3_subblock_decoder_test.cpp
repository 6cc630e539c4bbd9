// The bit-plane decoder of one sub-block against the test-side encoder.
#include "bitplane_encoder.h"
#include "mg3_plane_store.h"
#include "mg3_status.h"
#include "mg3_subblock_decoder.h"
#include "reference_plane_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

namespace {

using namespace Quillmark;
using mg3test::CodedRegion;
using mg3test::PlaneTokenSpec;
using BandTokens = std::vector<std::optional<PlaneTokenSpec>>;

// Builds an MG3ImageInfo from the given fields; planes defaults to 32.
MG3ImageInfo imageInfo(std::uint32_t width, std::uint32_t height, std::uint8_t levels,
                       std::uint16_t bands, std::uint16_t blockSize, std::uint8_t planes = 32) {
    MG3ImageInfo::Fields f;
    f.width = width;
    f.height = height;
    f.levels = levels;
    f.bands = bands;
    f.blockSize = blockSize;
    f.planeCount = planes;
    return MG3ImageInfo(f);
}

// A geometry for a block of the given size in the given subband, the whole
// block decoded.
MG3SubblockGeometry blockGeometry(int width, int height, unsigned subband, unsigned bands) {
    // planeCount and blockSize are fixed at 32 and 64 whatever the width and height, and bands is
    // passed through; the region spans 0 .. width - 1 by 0 .. height - 1.
    MG3SubblockGeometry g;
    g.bands = static_cast<std::uint16_t>(bands);
    g.planeCount = 32;
    g.blockSize = 64;
    g.subband = static_cast<std::uint8_t>(subband);
    g.blockWidth = static_cast<std::uint32_t>(width);
    g.blockHeight = static_cast<std::uint32_t>(height);
    g.region = {0, width - 1, 0, height - 1};
    return g;
}

// Token lists over encoded planes (the specs must outlive the lists).
std::vector<MG3PlaneTokenList> tokenLists(const std::vector<BandTokens>& bands) {
    // Makes one list per band. Every plane index of a band is offered in turn, with an empty slot
    // sent as a default MG3PlaneToken, and each must be accepted. Present tokens point into the
    // spec's data vector and carry kRaw when the spec is raw.
    std::vector<MG3PlaneTokenList> lists(bands.size());
    for (std::size_t b = 0; b < bands.size(); ++b)
        for (std::size_t p = 0; p < bands[b].size(); ++p) {
            MG3PlaneToken token;
            if (bands[b][p]) {
                token.data = bands[b][p]->data.data();
                token.length = static_cast<std::uint32_t>(bands[b][p]->data.size());
                token.flags = MG3PlaneToken::kPresent |
                              (bands[b][p]->raw ? MG3PlaneToken::kRaw : std::uint8_t{0});
            }
            EXPECT_TRUE(lists[b].accept(static_cast<unsigned>(p), token));
        }
    return lists;
}

// Decodes into band-interleaved samples with a padded row stride; the
// padding must stay untouched.
std::vector<std::vector<std::int32_t>> decode(const MG3SubblockGeometry& g,
                                              const std::vector<MG3PlaneTokenList>& lists) {
    // Output is band-interleaved: sample (x, y) of band b sits at y × stride + x × bands + b, and
    // each row ends in three padding words. With width 5 and 2 bands the stride is 13, so band 1
    // at (2, 1) sits at 13 + 4 + 1 = 18, and words 10 to 12 of each row are padding.
    const unsigned bands = g.bands;
    const std::ptrdiff_t stride = std::ptrdiff_t{g.blockWidth} * bands + 3;
    std::vector<std::int32_t> out(stride * g.blockHeight, 0x5A5A5A5A);
    // Each band's base is offset by its band index, and run gets bands as the sample step.
    std::vector<std::int32_t*> bases;
    for (unsigned b = 0; b < bands; ++b)
        bases.push_back(out.data() + b);
    MG3SubblockDecoder decoder(g, g.bands);
    decoder.run(lists, bases.data(), bands, stride);
    std::vector<std::vector<std::int32_t>> result(bands);
    for (std::uint32_t y = 0; y < g.blockHeight; ++y) {
        for (std::uint32_t x = 0; x < g.blockWidth; ++x)
            for (unsigned b = 0; b < bands; ++b)
                result[b].push_back(out[y * stride + x * bands + b]);
        // The three padding words must still hold 0x5A5A5A5A, showing the decoder wrote nothing
        // past the row's samples.
        for (int pad = 0; pad < 3; ++pad)
            EXPECT_EQ(out[y * stride + g.blockWidth * bands + pad], 0x5A5A5A5A);
    }
    return result;
}

// Generates count signed values whose magnitudes use up to bits low bits, with bits chosen from 1
// to 20. Style 0 keeps about one value in eight nonzero. Style 1 shifts each magnitude down by a
// random amount, so small ones dominate. Style 2 leaves them uniform, and style 3 plants one large
// value, 1 << 29 or -(1 << 28), at a random position.
std::vector<std::int32_t> randomCoefficients(std::mt19937& random, int count) {
    std::vector<std::int32_t> values(count);
    const int style = static_cast<int>(random() % 4);
    const unsigned bits = 1 + random() % 20;
    for (auto& v : values) {
        std::int32_t magnitude = static_cast<std::int32_t>(random() & ((1u << bits) - 1));
        if (style == 0 && random() % 8 != 0)
            magnitude = 0; // sparse
        // The shift is less than bits, so it is at most 19 and always defined.
        if (style == 1)
            magnitude >>= random() % bits; // mostly small
        v = random() % 2 ? -magnitude : magnitude;
    }
    if (style == 3)
        values[random() % count] = static_cast<std::int32_t>(random() % 2 ? 1 << 29 : -(1 << 28));
    return values;
}

// Decodes 160 random blocks of 1 to 64 by 1 to 64 samples with 1 to 3 bands, coded down to plane
// 31, and requires every sample back exactly. The subband cycles through 0 to 4, and odd trials
// add a random raw mask.
TEST(MG3SubblockDecoder, RandomSubblocksRoundTripExactly) {
    std::mt19937 random(2024);
    for (int trial = 0; trial < 160; ++trial) {
        const int width = 1 + static_cast<int>(random() % 64);
        const int height = 1 + static_cast<int>(random() % 64);
        const unsigned subband = trial % 5; // LL, correction, HL, LH, HH
        const unsigned bands = 1 + random() % 3;
        const std::uint32_t raw = trial % 2 ? static_cast<std::uint32_t>(random()) & 0xFFFF0000u
                                            : 0u; // raw planes only in the low half
        std::vector<std::vector<std::int32_t>> values;
        std::vector<BandTokens> encoded;
        for (unsigned b = 0; b < bands; ++b) {
            values.push_back(randomCoefficients(random, width * height));
            // first == 0 marks a band of zeros, encoded as no tokens; tokenLists then gives an
            // empty list for it.
            const unsigned first = mg3test::firstPlaneOf(values.back());
            encoded.push_back(
                first == 0 ? BandTokens{}
                           : mg3test::encodeBand(values.back(), width, height, subband,
                                                 {0, width - 1, 0, height - 1}, first, 31, raw));
        }
        const auto decoded =
            decode(blockGeometry(width, height, subband, bands), tokenLists(encoded));
        for (unsigned b = 0; b < bands; ++b)
            ASSERT_EQ(decoded[b], values[b]) << "trial " << trial << " band " << b << " size "
                                             << width << "x" << height << " subband " << subband;
    }
}

// Codes each block from its first plane to a random last plane and expects reconstructed(value,
// last, position) for every sample.
TEST(MG3SubblockDecoder, TruncatedPlanesReconstructHalfwayAwayFromZero) {
    std::mt19937 random(77);
    for (int trial = 0; trial < 60; ++trial) {
        const int width = 1 + static_cast<int>(random() % 40);
        const int height = 1 + static_cast<int>(random() % 40);
        const unsigned subband = trial % 5;
        auto values = randomCoefficients(random, width * height);
        // 1 << 22 is plane 9, by the same numbering that puts 1 << 21 at plane 10. So first is at
        // most 9, and 31 - first is never zero.
        values[0] = 1 << 22;
        const unsigned first = mg3test::firstPlaneOf(values);
        // last lies in first .. 30.
        const unsigned last = first + static_cast<unsigned>(random() % (31 - first));
        const std::vector<BandTokens> encoded = {
            mg3test::encodeBand(values, width, height, subband, {0, width - 1, 0, height - 1},
                                first, last, trial % 3 == 0 ? 0xF0000000u : 0u)};
        const auto decoded = decode(blockGeometry(width, height, subband, 1), tokenLists(encoded));
        for (int i = 0; i < width * height; ++i)
            ASSERT_EQ(decoded[0][i], mg3test::reconstructed(values[i], last, i))
                << "trial " << trial << " position " << i << " last plane " << last;
    }
}

TEST(MG3SubblockDecoder, SingleCoefficientOffsetDependsOnPositionParity) {
    // 1 << 21 is plane 10's bit; decoded down to plane 10 it moves by 1 << 20
    // at an odd position, (1 << 20) - 1 at an even one, keeping its sign.
    const struct {
        int position;
        std::int32_t value;
        std::int32_t expected;
    } cases[] = {
        {5, 1 << 21, (1 << 21) + (1 << 20)},
        {6, 1 << 21, (1 << 21) + (1 << 20) - 1},
        {3, -(1 << 21), -((1 << 21) + (1 << 20))},
        {0, -(1 << 21), -((1 << 21) + (1 << 20) - 1)},
    };
    // Each case places one value in an otherwise zero 8×4 block, codes plane 10 only, and checks
    // that position after decoding.
    for (const auto& c : cases) {
        std::vector<std::int32_t> values(8 * 4, 0);
        values[c.position] = c.value;
        const std::vector<BandTokens> encoded = {
            mg3test::encodeBand(values, 8, 4, 0, {0, 7, 0, 3}, 10, 10)};
        const auto decoded = decode(blockGeometry(8, 4, 0, 1), tokenLists(encoded));
        EXPECT_EQ(decoded[0][c.position], c.expected) << "position " << c.position;
    }
}

// Uses three bands in subband 4. Band 0 holds random values with a bit at plane 6, band 1 is all
// zero and gets no tokens, and band 2 holds a single -3, whose magnitude first sets a bit at plane
// 30. All are coded to plane 31 and must come back exactly.
TEST(MG3SubblockDecoder, BandsWithoutTokensOrWithOtherPlanesDecodeIndependently) {
    std::mt19937 random(5);
    const int width = 23, height = 17;
    std::vector<std::vector<std::int32_t>> values(3);
    values[0] = randomCoefficients(random, width * height);
    values[0][4] = 1 << 25;              // starts early
    values[1].assign(width * height, 0); // no tokens at all
    values[2].assign(width * height, 0);
    values[2][100] = -3; // starts late
    std::vector<BandTokens> encoded(3);
    // Band 1's entry stays an empty BandTokens, so its list accepts nothing.
    encoded[0] = mg3test::encodeBand(values[0], width, height, 4, {0, width - 1, 0, height - 1},
                                     mg3test::firstPlaneOf(values[0]), 31);
    encoded[2] = mg3test::encodeBand(values[2], width, height, 4, {0, width - 1, 0, height - 1},
                                     mg3test::firstPlaneOf(values[2]), 31);
    const auto decoded = decode(blockGeometry(width, height, 4, 3), tokenLists(encoded));
    EXPECT_EQ(decoded, values);
}

// Drops the token three planes after the band's first and keeps the later ones. Every sample is
// expected as if coding had stopped at the plane before the gap. 1 << 26 sits at plane 5, so first
// is at most 5 and the missing plane is at most 8.
TEST(MG3SubblockDecoder, MissingPlaneStopsTheBandAndReconstructsFromWhatWasDecoded) {
    std::mt19937 random(8);
    const int width = 16, height = 16;
    auto values = randomCoefficients(random, width * height);
    values[1] = 1 << 26;
    const unsigned first = mg3test::firstPlaneOf(values);
    BandTokens tokens =
        mg3test::encodeBand(values, width, height, 1, {0, width - 1, 0, height - 1}, first, 31);
    const unsigned missing = first + 3;
    tokens[missing].reset();
    const auto decoded = decode(blockGeometry(width, height, 1, 1), tokenLists({tokens}));
    for (int i = 0; i < width * height; ++i)
        ASSERT_EQ(decoded[0][i], mg3test::reconstructed(values[i], missing - 1, i)) << i;
}

// 1 << 30 makes plane 1 the first plane, and the band is coded from it to 31. A present plane-0
// token of arbitrary bytes must not change any decoded sample.
TEST(MG3SubblockDecoder, PlaneZeroTokenIsIgnored) {
    const int width = 4, height = 4;
    std::vector<std::int32_t> values(16, 0);
    values[5] = 1 << 30; // plane 1 is the first with a bit
    values[6] = -7;
    BandTokens tokens = mg3test::encodeBand(values, width, height, 0, {0, 3, 0, 3}, 1, 31);
    tokens[0] = PlaneTokenSpec{false, {0xFF, 0x12, 0x34}}; // plane 0 present but meaningless
    const auto decoded = decode(blockGeometry(width, height, 0, 1), tokenLists({tokens}));
    EXPECT_EQ(decoded[0], values);
}

// Codes a 30×20 block in subband 3 for the region x 3 .. 17, y 5 .. 19 only, with a raw mask. It
// expects the original values inside the region and 0 outside. Since decode fills its buffer with
// 0x5A5A5A5A, the zeros show the decoder writes the samples outside the region too.
TEST(MG3SubblockDecoder, OnlyTheRegionIsDecoded) {
    std::mt19937 random(31);
    const int width = 30, height = 20;
    const CodedRegion region{3, 17, 5, 19};
    auto values = randomCoefficients(random, width * height);
    // A value of 1 << 18 at the region's corner makes sure the region holds a nonzero sample.
    values[region.y0 * width + region.x0] = 1 << 18;
    MG3SubblockGeometry g = blockGeometry(width, height, 3, 1);
    g.region = {region.x0, region.x1, region.y0, region.y1};
    const std::vector<BandTokens> encoded = {mg3test::encodeBand(
        values, width, height, 3, region, mg3test::firstPlaneOf(values), 31, 0x00F00000u)};
    const auto decoded = decode(g, tokenLists(encoded));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside =
                x >= region.x0 && x <= region.x1 && y >= region.y0 && y <= region.y1;
            ASSERT_EQ(decoded[0][y * width + x], inside ? values[y * width + x] : 0)
                << x << "," << y;
        }
}

TEST(MG3SubblockDecoder, RawPlanePastItsBytesReadsZeros) {
    // A raw plane with no bytes: every coefficient reads 0 (stays zero, no
    // refinement bit), and nothing is read beyond the token.
    const int width = 9, height = 9;
    // 1 << 24 is plane 7, the band's first. Planes 8 and 9 are replaced with raw tokens without
    // bytes, and only sample 40 is checked, against reconstruction at plane 9.
    std::vector<std::int32_t> values(81, 0);
    values[40] = 1 << 24;
    BandTokens tokens = mg3test::encodeBand(values, width, height, 0, {0, 8, 0, 8}, 7, 9);
    tokens[8] = PlaneTokenSpec{true, {}};
    tokens[9] = PlaneTokenSpec{true, {}};
    const auto decoded = decode(blockGeometry(width, height, 0, 1), tokenLists({tokens}));
    EXPECT_EQ(decoded[0][40], mg3test::reconstructed(1 << 24, 9, 40));
}

TEST(MG3SubblockDecoder, ArithmeticPlanesEndingFarBeforeTheirBlockDecodeOnOverTheFill) {
    // Planes coded for a 16 x 16 block, read as the planes of a 256 x 256
    // one (as a header claiming far more than its bytes code makes them):
    // each plane's bytes run out within the first rows, and it decodes on
    // over the coder's fill, as do the band's later planes.
    std::mt19937 random(12);
    const std::vector<std::int32_t> small = randomCoefficients(random, 16 * 16);
    const BandTokens tokens =
        mg3test::encodeBand(small, 16, 16, 0, {0, 15, 0, 15}, mg3test::firstPlaneOf(small), 31);
    const auto decoded = decode(blockGeometry(256, 256, 0, 1), tokenLists({tokens}));
    EXPECT_EQ(decoded[0], mg3test::referenceDecodeBand(tokens, 256, 256, 0, {0, 255, 0, 255}));
    // The last 64 rows lie far past where the 16×16 planes' bytes end; that they are not all zero
    // shows decoding went on over the fill.
    const auto lastRows = decoded[0].end() - 64 * 256;
    EXPECT_FALSE(std::all_of(lastRows, decoded[0].end(), [](std::int32_t v) { return v == 0; }));
}

TEST(MG3SubblockDecoder, PlanesCutShortDecodeAsTheReferenceDecoderDoes) {
    // Every plane of a band in turn cut to no bytes, one, two, half and all
    // but two (its later planes intact), in each kind of subband: the
    // decoder refills with 0xFF, or 0x7F after a 0xFF.
    std::mt19937 random(21);
    const int width = 23, height = 19;
    for (unsigned subband : {0u, 2u, 3u, 4u}) {
        std::vector<std::int32_t> values = randomCoefficients(random, width * height);
        values[7] = -(1 << 20);
        const CodedRegion region{0, width - 1, 0, height - 1};
        const BandTokens whole = mg3test::encodeBand(values, width, height, subband, region,
                                                     mg3test::firstPlaneOf(values), 31);
        const MG3SubblockGeometry g = blockGeometry(width, height, subband, 1);
        for (std::size_t plane = 0; plane < whole.size(); ++plane) {
            if (!whole[plane])
                continue;
            const std::size_t length = whole[plane]->data.size();
            // For short planes the five lengths can repeat or exceed the length; min clamps them,
            // and repeats just retest the same cut.
            for (const std::size_t kept : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                           length / 2, length > 2 ? length - 2 : length}) {
                BandTokens cut = whole;
                // Only this plane is shortened; every other plane keeps its full bytes.
                cut[plane]->data.resize(std::min(kept, length));
                const auto decoded = decode(g, tokenLists({cut}));
                ASSERT_EQ(decoded[0],
                          mg3test::referenceDecodeBand(cut, width, height, subband, region))
                    << "subband " << subband << " plane " << plane << " kept " << kept;
            }
        }
    }
}

// A store that hands out prepared tokens and counts requests.
class FakeStore final : public MG3PlaneStore {
public:
    // Answers from tokens by (band, plane) and never marks a token raw. It records the highest
    // plane asked for and returns readFailure for failAtPlane. hasToken goes through fetchToken,
    // so both count and fail the same way.
    std::map<std::tuple<unsigned, unsigned>, PlaneTokenSpec> tokens; // (band, plane)
    int failAtPlane = -1;
    unsigned highestPlaneAsked = 0;

    int hasToken(const MG3PlaneAddress& a, bool& present) override {
        MG3PlaneToken token;
        const int status = fetchToken(a, token);
        present = token.present();
        return status;
    }
    int fetchToken(const MG3PlaneAddress& a, MG3PlaneToken& token) override {
        // Reset first, so an absent or failing plane leaves an empty token rather than the
        // previous one.
        token = MG3PlaneToken{};
        highestPlaneAsked = std::max<unsigned>(highestPlaneAsked, a.plane);
        if (static_cast<int>(a.plane) == failAtPlane)
            return MG3Status::readFailure;
        auto it = tokens.find({a.band, a.plane});
        if (it != tokens.end()) {
            token.data = it->second.data.data();
            token.length = static_cast<std::uint32_t>(it->second.data.size());
            token.flags = MG3PlaneToken::kPresent;
        }
        return MG3Status::ok;
    }
};

// Uses a 64×64 image of one level, 2 bands, 32-wide blocks and 12 planes, and takes sub-block 0 of
// subband 2. Band 0 holds planes 3 to 11, and band 1 holds planes 2, 3 and 6. Band 0 must be
// gathered up to plane 11 without asking for plane 12, and band 1 only up to plane 3, where its
// present run ends.
TEST(MG3SubblockDecoder, GatheringStopsAtThePlaneCountAndAfterThePresentRun) {
    const MG3ImageInfo info = imageInfo(64, 64, 1, 2, 32, 12);
    const MG3SubblockGeometry g = makeSubblockGeometry(info, 2, 0);
    FakeStore store;
    for (unsigned p = 3; p < 12; ++p)
        store.tokens[{0, p}] = PlaneTokenSpec{false, {1, 2}};
    store.tokens[{1, 2}] = PlaneTokenSpec{false, {3}};
    store.tokens[{1, 3}] = PlaneTokenSpec{false, {4}};
    store.tokens[{1, 6}] = PlaneTokenSpec{false, {5}}; // after a gap: not gathered
    MG3SubblockDecoder decoder(g, info.bands());
    std::vector<MG3PlaneTokenList> lists;
    ASSERT_EQ(decoder.gatherTokens(store, lists), MG3Status::ok);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].firstPresent(), 3);
    EXPECT_EQ(lists[0].lastAccepted(), 11); // the image's last plane is present
    EXPECT_LT(store.highestPlaneAsked, 12u);
    EXPECT_EQ(lists[1].firstPresent(), 2);
    EXPECT_EQ(lists[1].lastAccepted(), 3);
    // Plane 1 was accepted as absent before the run; plane 4 was never accepted, so token(4) is
    // null.
    EXPECT_FALSE(lists[1].token(1)->present());
    EXPECT_EQ(lists[1].token(4), nullptr);

    // Plane 5 lies inside band 0's run, so gathering asks for it and must return the failure
    // unchanged.
    store.failAtPlane = 5;
    EXPECT_EQ(decoder.gatherTokens(store, lists), MG3Status::readFailure);
}

// The image rectangle covers 10 .. 59 of a 100×100 image at 2 levels with 16-wide blocks. Each
// sub-block's region must cover only the columns the rectangle needs at that level, in block
// coordinates.
TEST(MG3SubblockGeometry, RegionFollowsTheImageRectangleAtEachLevel) {
    MG3ImageInfo::Fields f;
    f.width = 100;
    f.height = 100;
    f.levels = 2;
    f.bands = 1;
    f.blockSize = 16;
    f.planeCount = 32;
    f.hasRectangle = true;
    f.rectangle = {10, 10, 59, 59};
    const MG3ImageInfo info(f);
    const struct {
        unsigned subband;
        std::uint32_t subblock;
        std::int32_t x0, x1;
    } cases[] = {
        // subband 0, two levels down: low-pass columns 2 .. 15
        {0, 0, 2, 15},
        // subband 8, high-pass in both one level down: columns 4 .. 30
        {8, 0, 4, 15},
        {8, 1, 0, 14},
        {8, 2, 1, 0}, // columns 32.. are not needed
    };
    // A case with x0 greater than x1 expects an empty region: no column of that block is needed.
    for (const auto& c : cases) {
        const MG3SubblockGeometry g = makeSubblockGeometry(info, c.subband, c.subblock);
        EXPECT_EQ(g.region.x0, c.x0) << "subband " << c.subband << " block " << c.subblock;
        EXPECT_EQ(g.region.x1, c.x1) << "subband " << c.subband << " block " << c.subblock;
    }
    // Without a rectangle, block 3 of subband 8 is the last of its row. The 50 columns split as 16
    // + 16 + 16 + 2, so its region runs from 0 to 1 across and to 15 down.
    const MG3SubblockGeometry whole = makeSubblockGeometry(imageInfo(100, 100, 2, 1, 16), 8, 3);
    EXPECT_EQ(whole.region.x0, 0);
    EXPECT_EQ(whole.region.x1, 1); // the last block of a 50-wide subband is 2 wide
    EXPECT_EQ(whole.region.y1, 15);
}

} // namespace
