// Pyramid streams read back through the entropy layer: the plane-set scan,
// the plane store and the sub-block decoder deliver exactly the coefficients
// the builder says a decoder reconstructs, for every ordering and kind,
// lossless and lossy.
#include "coefficient_pyramid.h"
#include "mg3_subblock_decoder.h"
#include "planeset_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace Quillmark;
using mg3test::CoefficientPyramid;
using mg3test::Plane;
using mg3test::PlaneCoding;

// Makes bands planes of w x h, each sample uniform in 0..maximum, filled band after band from the
// shared rng.
std::vector<Plane> randomImage(std::uint32_t w, std::uint32_t h, unsigned bands,
                               std::int32_t maximum, std::mt19937& rng) {
    std::uniform_int_distribution<std::int32_t> value(0, maximum);
    std::vector<Plane> image(bands, Plane(w, h));
    for (Plane& b : image)
        for (std::int32_t& v : b.samples)
            v = value(rng);
    return image;
}

// Decodes every sub-block of the stream into whole subbands.
std::vector<std::vector<Plane>> decodeAll(const CoefficientPyramid& p,
                                          const mg3test::Bytes& bytes) {
    // A failed open or scan is recorded, and the subbands come back with no planes, so the
    // caller's comparison fails too.
    mg3test::OpenedPlaneset opened(bytes);
    EXPECT_EQ(opened.openStatus, 0);
    EXPECT_EQ(opened.scanStatus, 0);
    std::vector<std::vector<Plane>> out(p.sizes.size());
    if (opened.openStatus != 0 || opened.scanStatus != 0)
        return out;
    const MG3ImageInfo& info = *opened.info;
    auto& store = opened.store();
    for (unsigned s = 0; s < p.sizes.size(); ++s) {
        out[s].assign(p.bands, Plane(p.sizes[s].width, p.sizes[s].height));
        // Blocks are visited by index; makeSubblockGeometry turns each index into its block row
        // and column, and a fresh decoder gathers that block's tokens from the store.
        for (std::uint32_t i = 0; i < p.sizes[s].blocksWide * p.sizes[s].blocksHigh; ++i) {
            const MG3SubblockGeometry g = makeSubblockGeometry(info, s, i);
            MG3SubblockDecoder decoder(g, info.bands());
            std::vector<MG3PlaneTokenList> lists;
            EXPECT_EQ(decoder.gatherTokens(store, lists), 0);
            // Each base points at the block's top-left sample inside one band's whole subband, so
            // the decoder writes straight into place, with the subband's width passed alongside.
            std::vector<std::int32_t*> bases;
            for (Plane& band : out[s])
                bases.push_back(
                    &band.at(g.blockColumn * p.spec.blockSize, g.blockRow * p.spec.blockSize));
            decoder.run(lists, bases.data(), 1, p.sizes[s].width);
        }
    }
    return out;
}

// Seven images varying size, bands, levels, block size and type, among them 1 x 1 and 2 x 3 with
// more levels than it takes a side to reach 1; 16 bits per sample when the maximum passes 255.
TEST(MG3PyramidPlanes, EveryOrderingAndKindDecodesToTheStoredCoefficients) {
    std::mt19937 rng(3);
    const struct {
        std::uint32_t w, h;
        unsigned bands, levels, block;
        int type;
        std::int32_t maximum;
    } images[] = {
        {37, 29, 3, 3, 8, 10, 255},   {20, 45, 1, 2, 16, 19, 65535}, {9, 9, 4, 4, 4, 20, 255},
        {64, 33, 3, 1, 32, 4, 65535}, {1, 1, 1, 2, 4, 1, 255},       {2, 3, 3, 6, 4, 13, 255},
        {5, 70, 3, 6, 8, 16, 255},
    };
    for (const auto& im : images) {
        mg3test::PyramidSpec spec;
        spec.levels = im.levels;
        spec.blockSize = im.block;
        spec.transformType = im.type;
        spec.sampleMax = im.maximum;
        spec.bitsPerSample = im.maximum > 255 ? 16 : 8;
        spec.correctionMagnitude = 20;
        const CoefficientPyramid p =
            mg3test::buildPyramid(randomImage(im.w, im.h, im.bands, im.maximum, rng), spec);
        const PlaneCoding lossless;
        // Lossless streams must give back the builder's subbands exactly for orderings 1, 2 and 5
        // and for kinds 0 and 2.
        for (int ordering : {1, 2, 5})
            for (std::uint8_t kind : {0, 2}) {
                mg3test::PlanesetOptions options;
                options.ordering = static_cast<std::uint8_t>(ordering);
                options.kind = kind;
                ASSERT_EQ(decodeAll(p, mg3test::pyramidStream(p, options, lossless)), p.subbands)
                    << im.w << " x " << im.h << " ordering " << ordering << " kind " << int{kind};
            }
        // Lossy, with two raw planes.
        const PlaneCoding lossy{27, 0x03000000u, 30, {}};
        // The lossy stream is compared with decodedSubbands, the builder's own prediction for that
        // coding, not with the original coefficients.
        mg3test::PlanesetOptions options;
        options.ordering = 1;
        ASSERT_EQ(decodeAll(p, mg3test::pyramidStream(p, options, lossy)),
                  mg3test::decodedSubbands(p, lossy))
            << im.w << " x " << im.h << " lossy";
    }
}

} // namespace
