#include "sample_images.h"

#include <cmath>
#include <cstring>
#include <random>

namespace lzwtest {

std::vector<uint8_t> imageLikeBytes(size_t width, size_t rows, size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-2, 2);
    std::vector<uint8_t> out(width * rows * samples);
    size_t i = 0;
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < width; ++x) {
            for (size_t s = 0; s < samples; ++s) {
                const double v = 110 + 60 * std::sin(0.013 * x + 0.7 * s) * std::cos(0.011 * y) +
                                 30 * std::sin(0.002 * (x + 2 * y)) + noise(random);
                out[i++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return out;
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(count);
    for (auto& b : out)
        b = static_cast<uint8_t>(random());
    return out;
}

std::vector<uint8_t> textLikeBytes(size_t count, uint32_t seed) {
    static const char* const words[] = {"map ",     "sheet ",   "road ",  "river ", "12.5 ",
                                        "north ",   "east ",    "grid ",  "scale ", "\n",
                                        "1:25000 ", "contour ", "survey "};
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, sizeof words / sizeof words[0] - 1);
    std::vector<uint8_t> out;
    out.reserve(count + 16);
    while (out.size() < count) {
        const char* w = words[pick(random)];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(count);
    return out;
}

} // namespace lzwtest
