#include "sid_test_files.h"

namespace sidtest {

uint8_t patternSample(uint64_t x, uint64_t y, unsigned band) {
    return uint8_t((x * 7 + y * 13 + band * 91 + (x * y) % 17) & 0xFF);
}

mg3test::Mg3ImageFile patternImage(uint32_t width, uint32_t height, unsigned bands, unsigned levels,
                                   bool pixels) {
    mg3test::Mg3ImageFile image;
    image.width = width;
    image.height = height;
    image.bands = bands;
    image.levels = levels;
    if (bands == 3)
        image.transformType = 10;
    if (!pixels) {
        image.writePlaneset = false;
        return image;
    }
    std::vector<uint8_t> samples(size_t(width) * height * bands);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            for (unsigned b = 0; b < bands; ++b)
                samples[(size_t(y) * width + x) * bands + b] = patternSample(x, y, b);
    image.pixels = mg3test::planesFromInterleaved(samples, width, height, bands);
    return image;
}

std::string writeImage(const TempFolder& folder, const std::string& name,
                       const mg3test::Mg3ImageFile& image) {
    const std::string path = folder.path(name);
    mg3test::writeImageFile(image, path);
    return path;
}

std::string lines(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values)
        text += value + "\n";
    return text;
}

} // namespace sidtest
