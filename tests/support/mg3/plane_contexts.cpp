/*
 * Maps neighbour counts and signs from BlockState to the context numbers of the MQ coder: 0-8 for
 * zero coding, 9-13 for sign coding, 14-16 for refinement.
 */
#include "plane_contexts.h"

namespace mg3test {

unsigned zeroContext(int h, int v, int d, unsigned subband) {
    // Subband 0 and subbands 1, 5, 9… take position 0; subband 2 takes position 1, so its h and v
    // swap; subbands 4, 8… take position 3, which ranks diagonals first.
    const unsigned position = subband == 0 ? 0 : (subband - 1) % 4;
    if (position == 1) { // high-pass in x: H and V exchanged
        const int t = h;
        h = v;
        v = t;
    }
    if (position == 3) {
        const int hv = h + v;
        if (d >= 3)
            return 8;
        if (d == 2)
            return hv >= 1 ? 7 : 6;
        if (d == 1)
            return hv >= 2 ? 5 : hv == 1 ? 4 : 3;
        return hv >= 2 ? 2 : static_cast<unsigned>(hv);
    }
    if (h == 2)
        return 8;
    if (h == 1)
        return v >= 1 ? 7 : d >= 1 ? 6 : 5;
    if (v == 2)
        return 4;
    if (v == 1)
        return 3;
    return d >= 2 ? 2 : static_cast<unsigned>(d);
}

// Sums are clamped to -1..1 and index [h + 1][v + 1]: h = 1, v = -1 gives context 11 with flip 0,
// and h = -1, v = 0 gives context 12 with flip 1.
void signContext(int h, int v, unsigned& context, unsigned& flip) {
    h = h > 1 ? 1 : h < -1 ? -1 : h;
    v = v > 1 ? 1 : v < -1 ? -1 : v;
    static const unsigned contexts[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
    static const unsigned flips[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};
    context = contexts[h + 1][v + 1];
    flip = flips[h + 1][v + 1];
}

// Context 16 applies once a coefficient has been refined. Before that it is 15 if any neighbour is
// significant, otherwise 14.
unsigned refinementContext(const Coefficient& c, int neighbours) {
    return c.refined ? 16 : (neighbours > 0 ? 15 : 14);
}

} // namespace mg3test
