// Seed files of the generation-2 decoding fuzzer, made with the test-side
// encoder from photograph-like pixels: grey and RGB, a few levels, with and
// without dither; and the hostile files of the test-side writers: a damaged
// width byte (grey and RGB), a header of 2^31 - 1 on a side over no
// records and single runaway blocks claiming planes of 60000^2 to 2^31 - 1
// on a side. The last byte of each picks the memory model.

#include "mg2_encoder.h"
#include "mg2_hostile_files.h"
#include "seed_folder.h"

#include <string>

namespace {

void writeWithModel(const pwfuzz::SeedFolder& seeds, const std::string& name, mg2test::Bytes bytes,
                    std::uint8_t model) {
    bytes.push_back(model); // past the end of the data: read as padding
    seeds.write(name, bytes);
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    struct Seed {
        const char* name;
        std::uint32_t width, height, bands, levels;
        bool dither;
        std::uint8_t model;
    };
    const Seed list[] = {
        {"grey", 90, 70, 1, 2, true, 0},
        {"rgb", 64, 96, 3, 3, true, 3},
        {"rgb_plain", 50, 41, 3, 1, false, 6},
    };
    for (const Seed& seed : list) {
        mg2test::Mg2EncodeOptions options;
        options.levels = seed.levels;
        options.dither = seed.dither;
        const auto pixels = mg2test::photoLikePixels(seed.width, seed.height, seed.bands, 1);
        writeWithModel(seeds, seed.name,
                       mg2test::encodeImage(pixels, seed.width, seed.height, seed.bands, options)
                           .written.bytes,
                       seed.model);
    }

    writeWithModel(seeds, "width_damaged_grey", mg2test::widthDamagedGreyFile().bytes, 0);
    writeWithModel(seeds, "width_damaged_rgb", mg2test::widthDamagedRgbFile().bytes, 1);
    writeWithModel(seeds, "recordless_largest",
                   mg2test::recordlessFile(mg2test::kLargestSide, mg2test::kLargestSide).bytes, 4);
    struct Runaway {
        const char* name;
        std::uint32_t side, levels;
    };
    const Runaway runaways[] = {
        {"runaway_60000", 60000, 1},
        {"runaway_200000", 200000, 1},
        {"runaway_largest", mg2test::kLargestSide, 1},
        {"runaway_largest_3levels", mg2test::kLargestSide, 3},
    };
    for (const Runaway& r : runaways)
        writeWithModel(seeds, r.name, mg2test::runawayBlockFile(r.side, r.side, r.levels).bytes, 2);
    return 0;
}
