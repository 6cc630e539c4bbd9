#pragma once

#include "byte_writer.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Stored georeference records laid out byte by byte from their layout
// tables, in either byte order.
namespace correlation_test {

// 200 bytes: origin x, y, scale, resolution, rotation (doubles), six words
// (word 3 is the quarter turns, word 5 the display value), a long, a
// 144-byte name.
struct ShortBodyFields {
    double originX = 0, originY = 0, scale = 1, resolution = 1, rotation = 0;
    std::array<int16_t, 6> words{-1, 0, 0, 1, 256, 0};
    int32_t longValue = 0;
    std::string name;
};

// 256 bytes: six doubles (the last the gamma), seven words (brightness,
// -, quarter turns, flags, -, colour index, -), 50 unused bytes, the name.
struct LongBodyFields {
    double originX = 0, originY = 0, scale = 1, resolution = 1, rotation = 0, gamma = 1;
    std::array<int16_t, 7> words{};
    std::string name;
};

// 168 bytes: kind, flag, point count, 4 unused bytes, 20 doubles.
struct ClipItemFields {
    uint8_t kind = 0;
    uint8_t flag = 0;
    int16_t count = 0;
    std::array<double, 20> values{};
};

std::vector<uint8_t> shortBodyBytes(const ShortBodyFields& body, ByteOrder order);
// Type 2: the words mark, 0, height, width, then the short body.
std::vector<uint8_t> unnamedShortRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                             const ShortBodyFields& body, ByteOrder order);
std::vector<uint8_t> longBodyBytes(const LongBodyFields& body, ByteOrder order);
// Type 14: the words mark, 0, height, width, then the long body.
std::vector<uint8_t> unnamedLongRecordBytes(uint16_t mark, int16_t height, int16_t width,
                                            const LongBodyFields& body, ByteOrder order);
// Type 12, 258 bytes: the flag word, then the 256-entry level table.
std::vector<uint8_t> colourBlockBytes(int16_t flagWord, const std::array<uint8_t, 256>& table,
                                      ByteOrder order);
std::vector<uint8_t> clipItemBytes(const ClipItemFields& item, ByteOrder order);

// A polygon stored as its first item and continuation items of 10 points each.
std::vector<uint8_t> polygonItems(int pointCount, uint8_t flag, ByteOrder order);

} // namespace correlation_test
