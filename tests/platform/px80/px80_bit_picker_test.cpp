// Picking bits of one-bit rows through the table equals taking them one at
// a time, for every kind of column map and edge widths.
#include "bit_picker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

bool bitOf(const std::vector<uint8_t>& row, int32_t x) {
    return row[size_t(x) / 8] & (0x80 >> (x % 8));
}

// One bit at a time; the bits after the last are 0.
std::vector<uint8_t> pickedOneByOne(const std::vector<uint8_t>& src,
                                    const std::vector<int32_t>& columns) {
    std::vector<uint8_t> out((columns.size() + 7) / 8, 0);
    for (size_t x = 0; x < columns.size(); ++x)
        if (bitOf(src, columns[x]))
            out[x / 8] |= uint8_t(0x80 >> (x % 8));
    return out;
}

struct MapCase {
    const char* name;
    std::function<int32_t(int32_t x, std::mt19937& random)> column; // below 400
};

class BitPickerMaps : public ::testing::TestWithParam<MapCase> {};

TEST_P(BitPickerMaps, EqualsBitByBit) {
    std::mt19937 random(5);
    std::vector<uint8_t> src(50);
    for (int fill = 0; fill < 3; ++fill) {
        for (uint8_t& b : src)
            b = fill == 0 ? 0xFF : fill == 1 ? 0x00 : uint8_t(random());
        for (int32_t width = 0; width <= 130; ++width) {
            std::vector<int32_t> columns;
            for (int32_t x = 0; x < width; ++x)
                columns.push_back(GetParam().column(x, random));
            const BitPicker picker(columns);
            std::vector<uint8_t> out((columns.size() + 7) / 8 + 2, 0xA5);
            picker.pick(src.data(), out.data());
            const std::vector<uint8_t> expected = pickedOneByOne(src, columns);
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()))
                << "width " << width << " fill " << fill;
            // Nothing beyond the row's bytes.
            ASSERT_EQ(out[expected.size()], 0xA5) << "width " << width;
        }
    }
}

// Nearest-pixel maps of the scale filter (floor((x + 0.5) * f)) and others
// that it never makes: repeats, going back, far jumps.
const MapCase kMaps[] = {
    {"Identity", [](int32_t x, std::mt19937&) { return x; }},
    {"Shifted", [](int32_t x, std::mt19937&) { return x + 5; }},
    {"EverySecond", [](int32_t x, std::mt19937&) { return 2 * x + 1; }},
    {"ByOneAndAHalf", [](int32_t x, std::mt19937&) { return int32_t((x + 0.5) * 1.5); }},
    {"ByTwoAndAHalf", [](int32_t x, std::mt19937&) { return int32_t((x + 0.5) * 2.5); }},
    {"ByThree", [](int32_t x, std::mt19937&) { return 3 * x + 1; }},
    {"ByTwoPointNine", [](int32_t x, std::mt19937&) { return int32_t((x + 0.5) * 2.9); }},
    {"RepeatsAtTheEnd", [](int32_t x, std::mt19937&) { return std::min(x * 2, 101); }},
    {"EachTwice", [](int32_t x, std::mt19937&) { return x / 2; }},
    {"Backwards", [](int32_t x, std::mt19937&) { return 399 - 3 * x; }},
    {"Random", [](int32_t, std::mt19937& random) { return int32_t(random() % 400); }},
};

INSTANTIATE_TEST_SUITE_P(Maps, BitPickerMaps, ::testing::ValuesIn(kMaps),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
