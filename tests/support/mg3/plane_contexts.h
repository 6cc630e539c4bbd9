#pragma once

// The context model of the single raster scan per bit-plane, test side,
// shared by the encoder and the reference decoder: what each coefficient
// knows of its neighbours, and the contexts of JPEG 2000 Part 1, Tables D.1
// (zero coding), D.3 (sign) and D.4 (refinement).

#include <vector>

namespace mg3test {

struct Coefficient {
    bool significant = false;
    bool negative = false;
    bool refined = false;
    bool seenDiagonally = false; // became significant in an MQ-coded plane
};

class BlockState {
public:
    BlockState(int width, int height)
        : width_(width), height_(height), cells_(std::size_t(width) * height) {}

    Coefficient& at(int x, int y) { return cells_[std::size_t(y) * width_ + x]; }
    // Significant neighbours left and right, above and below, and on the
    // diagonals (those that became significant in an MQ-coded plane).
    int horizontal(int x, int y) const { return significant(x - 1, y) + significant(x + 1, y); }
    int vertical(int x, int y) const { return significant(x, y - 1) + significant(x, y + 1); }
    int diagonals(int x, int y) const {
        return diagonal(x - 1, y - 1) + diagonal(x + 1, y - 1) + diagonal(x - 1, y + 1) +
               diagonal(x + 1, y + 1);
    }
    // Sums of +1 per significant positive and -1 per significant negative
    // neighbour, left and right, above and below.
    int horizontalSign(int x, int y) const { return signOf(x - 1, y) + signOf(x + 1, y); }
    int verticalSign(int x, int y) const { return signOf(x, y - 1) + signOf(x, y + 1); }

private:
    const Coefficient* neighbour(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return nullptr;
        return &cells_[std::size_t(y) * width_ + x];
    }
    int significant(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        return c != nullptr && c->significant ? 1 : 0;
    }
    int diagonal(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        return c != nullptr && c->significant && c->seenDiagonally ? 1 : 0;
    }
    int signOf(int x, int y) const {
        const Coefficient* c = neighbour(x, y);
        if (c == nullptr || !c->significant)
            return 0;
        return c->negative ? -1 : 1;
    }

    int width_, height_;
    std::vector<Coefficient> cells_;
};

// Zero-coding context of a coefficient of subband `subband` with h, v and
// d significant horizontal, vertical and diagonal neighbours.
unsigned zeroContext(int h, int v, int d, unsigned subband);
// Sign context and the bit the sign is XORed with.
void signContext(int h, int v, unsigned& context, unsigned& flip);
// Refinement context of a significant coefficient.
unsigned refinementContext(const Coefficient& c, int neighbours);

} // namespace mg3test
