// Seed files of the generation-2 decoding fuzzer, made with the test-side
// encoder from photograph-like pixels: grey and RGB, a few levels, with and
// without dither. The last byte of each picks the memory model.

#include "mg2_encoder.h"
#include "seed_folder.h"

#include <string>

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
        auto bytes = mg2test::encodeImage(pixels, seed.width, seed.height, seed.bands, options)
                         .written.bytes;
        bytes.push_back(seed.model); // past the end of the data: read as padding
        seeds.write(seed.name, bytes);
    }
    return 0;
}
