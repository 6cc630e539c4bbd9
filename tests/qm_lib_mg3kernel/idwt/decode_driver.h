#pragma once

#include "mg3_decode_base.h"
#include "mg3_image_info.h"
#include "mg3_strip_decoder.h"

#include <cstdint>
#include <random>
#include <vector>

namespace mg3test {

// The image's size at a level: each level halves, rounding up.
std::uint32_t sizeAtLevel(std::uint32_t size, unsigned level);

// Raw 32-bit samples, no limits: what the synthesis produced.
Quillmark::MG3StripDecoder::Configuration rawSamples(std::uint16_t bands);

struct DecodedRect {
    int status = -1;
    std::size_t rows = 0;                         // rows delivered
    std::vector<std::uint8_t> bytes;              // band-interleaved, row after row
    std::vector<std::vector<std::int32_t>> bands; // for 32-bit output
};

// Decodes rect at level strip by strip, as the decoder tool drives a strip
// decoder.
DecodedRect decodeStrips(Quillmark::DecodeBase& base, unsigned level,
                         const Quillmark::MG3Rectangle& rect, int stripHeight,
                         const Quillmark::MG3StripDecoder::Configuration& config);

// Every rectangle inside all.
std::vector<Quillmark::MG3Rectangle> everyRectangleIn(const Quillmark::MG3Rectangle& all);
// count rectangles inside all, their corners drawn from random.
std::vector<Quillmark::MG3Rectangle> randomRectanglesIn(const Quillmark::MG3Rectangle& all,
                                                        int count, std::mt19937& random);

} // namespace mg3test
