#pragma once

#include "mg3_image_info.h"
#include "mg3_plane_store.h"
#include "mg3_state_base.h"

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace mg3test {

// Coefficients of every subband and band: [subband][band][y x width + x].
using Pyramid = std::vector<std::vector<std::vector<std::int32_t>>>;

// An image description for the reconstruction tests: 32 planes, so every
// coefficient is stored exactly.
Quillmark::MG3ImageInfo pyramidInfo(std::uint32_t width, std::uint32_t height, unsigned levels,
                                    std::uint16_t bands, std::uint16_t blockSize,
                                    std::int32_t transformType = 1, std::uint32_t sampleMax = 255,
                                    std::int32_t dataType = 5, std::uint32_t sampleMin = 0);

// Random coefficients of magnitude up to limit (the seed fixes them).
Pyramid randomPyramid(const Quillmark::MG3ImageInfo& info, std::int32_t limit, unsigned seed);

// Serves a pyramid's coefficients as MQ-coded bit-planes, every sub-block
// coded with the test-side encoder; counts how often each sub-block's
// tokens are gathered (a request for band 0, plane 0).
class PyramidPlaneStore final : public Quillmark::MG3PlaneStore {
public:
    PyramidPlaneStore(const Quillmark::MG3ImageInfo& info, const Pyramid& pyramid);

    int hasToken(const Quillmark::MG3PlaneAddress& address, bool& present) override;
    int fetchToken(const Quillmark::MG3PlaneAddress& address,
                   Quillmark::MG3PlaneToken& token) override;

    unsigned gathers(unsigned subband, std::uint32_t subblock) const;
    std::uint64_t totalGathers() const;
    void resetCounts() { gathers_.clear(); }

private:
    using Key =
        std::tuple<unsigned, std::uint32_t, unsigned, unsigned>; // subband, block, band, plane
    const Quillmark::MG3ImageInfo& info_;
    std::map<Key, std::shared_ptr<std::vector<std::uint8_t>>> tokens_;
    std::map<std::pair<unsigned, std::uint32_t>, unsigned> gathers_;
};

// A store without tokens: every sub-block decodes to zeros.
class EmptyPlaneStore final : public Quillmark::MG3PlaneStore {
public:
    int hasToken(const Quillmark::MG3PlaneAddress&, bool& present) override {
        present = false;
        return 0;
    }
    int fetchToken(const Quillmark::MG3PlaneAddress&, Quillmark::MG3PlaneToken& token) override {
        token = Quillmark::MG3PlaneToken{};
        return 0;
    }
};

// Interrupts after a number of sub-blocks.
class CountdownInterrupt final : public Quillmark::MG3InterruptAdapter {
public:
    explicit CountdownInterrupt(int left) : left_(left) {}
    int check() override { return --left_ < 0 ? 2007 : 0; }

private:
    int left_;
};

// The image at a reduced level by whole-level synthesis written straight
// from the transform's definition: subband 0 plus its correction, then per
// group vertical and horizontal 5/3 synthesis over the whole level and the
// next group's correction; level shift and inverse colour transform on the
// coefficients first. [band][y x width + x] with the level's width.
std::vector<std::vector<std::int32_t>> referenceLevel(const Quillmark::MG3ImageInfo& info,
                                                      const Pyramid& pyramid, unsigned level);

} // namespace mg3test
