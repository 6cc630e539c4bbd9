// Seed files of the decoding fuzzer, made with the test-side file writer:
// small grey, RGB, CMYK and 16-bit images, one presenting a rectangle of a
// reduced level, and a composite of two tiles; and the hostile files of the
// test-side writers: a damaged width byte (coded and not), 65535-sample
// sub-blocks with and without coded planes under claims of 10000 to 40000
// on a side, and a signed sample range.

#include "mg3_file_writer.h"
#include "mg3_hostile_files.h"
#include "seed_folder.h"

#include <string>

namespace {

using namespace mg3test;

// A gentle pattern that codes into a few hundred bytes per band.
std::vector<Plane> pattern(std::uint32_t width, std::uint32_t height, unsigned bands,
                           std::int32_t top) {
    std::vector<Plane> planes(bands, Plane(width, height));
    for (unsigned b = 0; b < bands; ++b)
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                planes[b].at(x, y) =
                    static_cast<std::int32_t>((x * 7 + y * 5 + b * 40) % 64) * (top / 64);
    return planes;
}

Mg3ImageFile image(std::uint32_t width, std::uint32_t height, unsigned bands, unsigned bits,
                   unsigned levels) {
    Mg3ImageFile f;
    f.width = width;
    f.height = height;
    f.bands = bands;
    f.bitsPerSample = bits;
    f.levels = levels;
    f.blockSize = 16;
    f.pixels = pattern(width, height, bands, bits == 16 ? 65535 : 255);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    seeds.write("grey", writeImageFile(image(24, 20, 1, 8, 2)));
    seeds.write("rgb", writeImageFile(image(33, 17, 3, 8, 2)));
    seeds.write("cmyk", writeImageFile(image(20, 18, 4, 8, 1)));
    seeds.write("grey16", writeImageFile(image(30, 22, 1, 16, 2)));
    {
        Mg3ImageFile f = image(40, 32, 3, 8, 3);
        f.rectangle = ImageDescription::Rectangle{2, 3, 17, 13, 1};
        seeds.write("rectangle", writeImageFile(f));
    }
    {
        Mg3CompositeFile mosaic;
        mosaic.tiles.push_back({image(16, 16, 1, 8, 1), 0, 0});
        mosaic.tiles.push_back({image(16, 12, 1, 8, 1), 12, 10});
        seeds.write("composite", writeCompositeFile(mosaic));
    }
    seeds.write("width_damaged_coded", damagedWidthFile(0xD1, true));
    seeds.write("width_damaged_empty", damagedWidthFile(0xD1, false));
    for (const std::uint32_t side : {10000u, 20000u, 40000u}) {
        seeds.write("huge_blocks_empty_" + std::to_string(side), hugeBlocksEmptyFile(side));
        seeds.write("huge_blocks_coded_" + std::to_string(side), hugeBlocksCodedFile(side));
    }
    seeds.write("signed_range", writeImageFile(signedRangeImage(pattern(24, 20, 1, 255)[0])));
    return 0;
}
