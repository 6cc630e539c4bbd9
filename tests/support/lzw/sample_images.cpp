/*
 * Generates test bytes from a seeded std::mt19937, so a given seed repeats its output. The waves
 * image computes each sample from sines of its position plus a little noise. The document image
 * paints DocumentColour indices onto a one-byte-per-pixel canvas, adding windows, title bars, text
 * in a random 35-bit font and linked boxes. It then expands each index to grey or to RGB/RGBA
 * samples. Random bytes and vocabulary text round out the set.
 */
#include "sample_images.h"

#include <algorithm>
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
                // At x = 0, y = 0, s = 0 both sine terms are 0, so the sample is 110 plus noise in
                // -2..2, that is 108..112.
                const double v = 110 + 60 * std::sin(0.013 * x + 0.7 * s) * std::cos(0.011 * y) +
                                 30 * std::sin(0.002 * (x + 2 * y)) + noise(random);
                // The value is clamped to 0..255 before the cast, which truncates the fraction.
                out[i++] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
            }
        }
    }
    return out;
}

namespace {

// Colours of a document: index into kDocumentColours.
enum DocumentColour : uint8_t {
    Desktop,
    Paper,
    Frame,
    Title,
    Ink,
    Box,
    Link,
    Highlight,
    Fringe,
    kColours
};
// One RGBA row per DocumentColour, in enum order; every alpha is 255.
constexpr uint8_t kDocumentColours[kColours][4] = {
    {58, 110, 165, 255}, {255, 255, 255, 255}, {160, 160, 160, 255},
    {0, 84, 147, 255},   {20, 20, 20, 255},    {230, 240, 250, 255},
    {120, 60, 20, 255},  {255, 240, 160, 255}, {150, 145, 160, 255}};

// Cells holds one DocumentColour per pixel, row by row, width * rows entries.
struct DocumentCanvas {
    size_t width, rows;
    std::vector<uint8_t> cells;
    void fill(size_t x0, size_t y0, size_t x1, size_t y1, uint8_t colour) {
        // Right and bottom edges are clipped to the canvas. An x0 past x1 gives a zero width
        // through the min, and y0 at or past y1 gives no rows, so such a fill writes nothing.
        x1 = std::min(x1, width), y1 = std::min(y1, rows);
        for (size_t y = y0; y < y1; ++y)
            std::memset(cells.data() + y * width + std::min(x0, x1), colour, x1 - std::min(x0, x1));
    }
    // Draws a one-pixel border inside the rectangle, on its top row, bottom row, left column and
    // right column.
    void frame(size_t x0, size_t y0, size_t x1, size_t y1, uint8_t colour) {
        fill(x0, y0, x1, y0 + 1, colour);
        fill(x0, y1 - 1, x1, y1, colour);
        fill(x0, y0, x0 + 1, y1, colour);
        fill(x1 - 1, y0, x1, y1, colour);
    }
};

// Text from x0 to x1 on the line whose top is y: words of glyphs 5 by 7
// from a made-up font of 64 glyphs, 6 pixels a glyph.
void drawText(DocumentCanvas& c, const uint64_t (&font)[64], std::mt19937& random, size_t x0,
              size_t x1, size_t y, uint8_t colour) {
    size_t x = x0;
    // A letter needs 6 pixels, 5 of glyph and 1 of gap. Words of 1 to 9 letters stop before x1,
    // and each word is followed by a further 6-pixel space.
    while (x + 6 < x1) {
        const size_t letters = 1 + random() % 9;
        for (size_t l = 0; l < letters && x + 6 < x1; ++l, x += 6) {
            // Inked cells, and a fringe right of each stroke, as smoothed
            // text has.
            const uint64_t glyph = font[random() % 64];
            // Bit b of a glyph is column b % 5, row b / 5, which makes 35 bits for 5 columns by 7
            // rows.
            for (unsigned b = 0; b < 35; ++b) {
                const bool inked = glyph >> b & 1;
                // A cell that is not inked gets Fringe when the cell to its left is inked. The b %
                // 5 test skips column 0, so b - 1 never reaches into the row above.
                if (inked || (b % 5 && glyph >> (b - 1) & 1))
                    c.fill(x + b % 5, y + b / 5, x + b % 5 + 1, y + b / 5 + 1,
                           inked ? colour : uint8_t{Fringe});
            }
        }
        x += 6;
    }
}

} // namespace

std::vector<uint8_t> documentLikeBytes(size_t width, size_t rows, size_t samples, uint32_t seed) {
    std::mt19937 random(seed);
    // below(0) returns 0 instead of taking a remainder by zero.
    auto below = [&](size_t n) { return n ? size_t(random() % n) : size_t{0}; };
    uint64_t font[64];
    auto bits = [&] { return uint64_t{random()} << 32 | random(); };
    for (auto& glyph : font) // about a quarter of the cells inked
        glyph = bits() & bits() & 0x7ffffffffull;
    DocumentCanvas c{width, rows, std::vector<uint8_t>(width * rows, Desktop)};
    // One extra window per 150000 pixels. For example, 1000 x 600 gives 2 + 4 = 6 windows.
    const size_t windows = 2 + width * rows / 150000;
    for (size_t w = 0; w < windows; ++w) {
        // A window is at least 120 by 80 unless the canvas is smaller, and it never exceeds the
        // canvas.
        const size_t ww = std::min(width, 120 + below(width / 2 + 1));
        const size_t wh = std::min(rows, 80 + below(rows / 2 + 1));
        // The top-left corner is chosen so that the whole window stays on the canvas.
        const size_t x0 = below(width - ww + 1), y0 = below(rows - wh + 1);
        const size_t x1 = x0 + ww, y1 = y0 + wh;
        c.fill(x0, y0, x1, y1, Paper);
        c.frame(x0, y0, x1, y1, Frame);
        // The title bar spans 18 rows just inside the frame, with its text in Paper on row y0 + 6.
        c.fill(x0 + 1, y0 + 1, x1 - 1, y0 + 19, Title);
        drawText(c, font, random, x0 + 8, std::min(x1, x0 + 8 + below(ww / 2 + 1)), y0 + 6, Paper);
        // Windows 2, 5, 8 and so on hold a diagram instead of lines of text.
        if (w % 3 == 2) {
            // A diagram: boxes with a label, joined by lines.
            size_t previousX = 0, previousY = 0;
            for (size_t b = 0; b < 6; ++b) {
                // The 110 x 30 boxes are placed to fit inside windows wider than 130 and taller
                // than 70. In smaller windows they may pass the edge, and fill clips them at the
                // canvas.
                const size_t bx = x0 + 10 + below(ww > 130 ? ww - 130 : 1);
                const size_t by = y0 + 30 + below(wh > 70 ? wh - 70 : 1);
                c.fill(bx, by, bx + 110, by + 30, Box);
                c.frame(bx, by, bx + 110, by + 30, Ink);
                drawText(c, font, random, bx + 6, bx + 100, by + 11, Ink);
                if (b) {
                    // Each link is L-shaped: a row at the previous box's centre height, then a
                    // column at the new box's left edge.
                    c.fill(std::min(previousX, bx), previousY, std::max(previousX, bx) + 1,
                           previousY + 1, Link);
                    c.fill(bx, std::min(previousY, by), bx + 1, std::max(previousY, by) + 1, Link);
                }
                // The centre of a 110 x 30 box, where the next link starts.
                previousX = bx + 55, previousY = by + 15;
            }
            continue;
        }
        // Lines of text, now and then a highlighted one.
        for (size_t y = y0 + 28; y + 10 < y1; y += 11) {
            // A line runs from about a third of the window to nearly all of it, so the right edges
            // are ragged.
            const size_t end = x0 + 8 + ww / 3 + below(ww > 16 ? ww * 2 / 3 - 16 : 1);
            // About one line in twelve gets a Highlight band, two pixels wider on each side and
            // above.
            if (below(12) == 0)
                c.fill(x0 + 6, y - 2, end + 2, y + 10, Highlight);
            drawText(c, font, random, x0 + 8, end, y, Ink);
        }
    }
    std::vector<uint8_t> out;
    out.reserve(width * rows * samples);
    // Grey is (3R + 6G + B) / 10. For Desktop (58, 110, 165) that is 999 / 10 = 99. Otherwise the
    // first `samples` channels of the colour are copied.
    for (const uint8_t cell : c.cells) {
        const uint8_t* colour = kDocumentColours[cell];
        if (samples == 1)
            out.push_back(uint8_t((colour[0] * 3 + colour[1] * 6 + colour[2]) / 10));
        else
            out.insert(out.end(), colour, colour + samples);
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

// Whole words are appended until count is reached, then the vector is cut to count, so the last
// word may be partial.
std::vector<uint8_t> textLikeBytes(size_t count, uint32_t seed) {
    static const char* const words[] = {"map ",     "sheet ",   "road ",  "river ", "12.5 ",
                                        "north ",   "east ",    "grid ",  "scale ", "\n",
                                        "1:25000 ", "contour ", "survey "};
    std::mt19937 random(seed);
    // Each of the 13 entries, including the newline, is equally likely.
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
