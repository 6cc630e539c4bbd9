/*
 * Encodes 8-bit grey or RGB pixels into an mg2 file for the tests, and supplies reference decodes
 * to check a decoder against. Each band is made into a float plane and passed through a 9/7
 * lifting wavelet pyramid. Each subband is quantised with a step divided by its gain, and band 0
 * is optionally dithered. Subbands are cut into records and blocks, each record gets a Huffman
 * table from its own symbols, and writeFile produces the bytes. Bands are made one at a time, so
 * one pyramid is held at once. keepPlanes retains the intermediate planes, and referenceDecode
 * needs them to rebuild the image by direct convolution with the synthesis filters. The PSNR
 * helpers and photoLikePixels measure and feed round trips.
 */
#include "mg2_encoder.h"

#include "mg2_dither_pattern.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <stdexcept>
#include <utility>

namespace mg2test {

namespace {

// subbandGain multiplies these factors: the low pair once per level the subband passed through
// low, then the pair matching its own orientation.
constexpr double kLowGain = 1.1496044397354126;
constexpr double kHighGain = 0.8698644206960049;

// T.800 Table F.4 synthesis filters, by tap offset.
constexpr double kSynthesisLow[] = {
    -0.09127176311424948, -0.05754352622849957, 0.5912717631142470,  1.115087052456994,
    0.5912717631142470,   -0.05754352622849957, -0.09127176311424948}; // taps -3 .. 3
// Nine taps, offsets -3 to 5, centred one place right of the low filter. That offset is why
// synthesis97ByConvolution passes pos - k + 1.
constexpr double kSynthesisHigh[] = {
    0.02674875741080976,  0.01686411844287495, -0.07822326652898785,
    -0.2668641184428723,  0.6029490182363579,  -0.2668641184428723,
    -0.07822326652898785, 0.01686411844287495, 0.02674875741080976}; // taps -3 .. 5

// Offsets outside a filter's support contribute nothing.
double lowTap(std::int64_t offset) {
    return offset >= -3 && offset <= 3 ? kSynthesisLow[offset + 3] : 0.0;
}
double highTap(std::int64_t offset) {
    return offset >= -3 && offset <= 5 ? kSynthesisHigh[offset + 3] : 0.0;
}

void checkPlane(const Mg2Plane& plane) {
    if (plane.samples.size() != std::size_t{plane.width} * plane.height)
        throw std::invalid_argument("mg2 encoder: plane samples do not match its size");
}

// Lifting step over one parity of an extended line: samples at positions of
// `parity` get c x (left + right neighbour) added.
void liftStep(std::vector<float>& e, std::size_t parity, float c) {
    // For even parity the loop starts at 2, so i - 1 is never below 0. The outermost extended
    // samples are left unlifted, and the margin in forwardLifting97 keeps that from reaching the
    // signal.
    for (std::size_t i = parity == 0 ? 2 : 1; i + 1 < e.size(); i += 2)
        e[i] += c * (e[i - 1] + e[i + 1]);
}

// The vertical counterpart of liftStep on a plane of two rows or more:
// rows of `parity` get c x (the row above + the row below) added, the
// neighbours beyond the edges folded.
void liftRows(Mg2Plane& plane, std::size_t parity, float c) {
    // With foldPosition, row -1 reads row 1 and row h reads row h - 2. This matches the extension
    // forwardLifting97 builds for a column.
    const std::size_t w = plane.width, h = plane.height;
    for (std::size_t y = parity; y < h; y += 2) {
        float* row = plane.samples.data() + y * w;
        const float* above =
            plane.samples.data() + foldPosition(static_cast<std::int64_t>(y) - 1, h) * w;
        const float* below =
            plane.samples.data() + foldPosition(static_cast<std::int64_t>(y) + 1, h) * w;
        for (std::size_t x = 0; x < w; ++x)
            row[x] += c * (above[x] + below[x]);
    }
}

// The offsets vary with the subband: subband 0 gets (11, 7) and subband 1 gets (48, 60).
std::array<std::uint8_t, 2> defaultDitherOffsets(std::size_t subband) {
    return {static_cast<std::uint8_t>((37 * subband + 11) & 0xFF),
            static_cast<std::uint8_t>((53 * subband + 7) & 0xFF)};
}

} // namespace

// ---- planes -----------------------------------------------------------------

namespace {

void checkPixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height,
                 std::uint32_t bands) {
    // Only 1 or 3 interleaved bands are accepted, and the buffer must hold exactly width * height
    // * bands bytes.
    if (bands != 1 && bands != 3)
        throw std::invalid_argument("mg2 encoder: pixels must be grey or RGB");
    if (pixels.size() != std::size_t{width} * height * bands)
        throw std::invalid_argument("mg2 encoder: pixel count does not match the size");
}

// Grey is copied as it is. RGB goes through a 3x3 matrix whose band 1 and band 2 rows sum to about
// 0, so a grey pixel such as (255, 255, 255) gives 255, about 0 and about 0.
Mg2Plane planeOfPixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                       std::uint32_t height, std::uint32_t bands, std::uint32_t band) {
    Mg2Plane plane(width, height);
    for (std::size_t i = 0; i < plane.samples.size(); ++i) {
        if (bands == 1) {
            plane.samples[i] = pixels[i];
            continue;
        }
        const float r = pixels[3 * i], g = pixels[3 * i + 1], b = pixels[3 * i + 2];
        plane.samples[i] = band == 0   ? 0.3f * r + 0.6f * g + 0.1f * b
                           : band == 1 ? 0.6f * r - 0.28f * g - 0.32f * b
                                       : 0.21f * r - 0.53f * g + 0.32f * b;
    }
    return plane;
}

} // namespace

// Unlike encodeImage, all bands are built at once here.
std::vector<Mg2Plane> planesOfPixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t bands) {
    checkPixels(pixels, width, height, bands);
    std::vector<Mg2Plane> planes;
    for (std::uint32_t b = 0; b < bands; ++b)
        planes.push_back(planeOfPixels(pixels, width, height, bands, b));
    return planes;
}

// ---- 9/7 wavelet ------------------------------------------------------------

std::size_t foldPosition(std::int64_t i, std::size_t count) {
    // Reflection about both ends without repeating the edge sample, with period 2(count - 1). For
    // count 4 the period is 6, so -1 maps to 1, 4 to 2, 5 to 1 and 6 to 0. A count of 0 or 1
    // always gives 0.
    if (count <= 1)
        return 0;
    const auto period = static_cast<std::int64_t>(2 * (count - 1));
    i %= period;
    if (i < 0)
        i += period;
    return static_cast<std::size_t>(i < static_cast<std::int64_t>(count) ? i : period - i);
}

// Works in place on count samples spaced stride apart.
void forwardLifting97(float* samples, std::size_t count, std::size_t stride) {
    if (count == 0)
        return;
    // Four steps of reach one each: four extended samples per side keep the
    // signal's own positions exact. The margin is even, so parities match.
    constexpr std::size_t margin = 4;
    // The line is extended by folding, so e[margin + i] is sample i. Because the margin is even,
    // even positions of e are even positions of the signal.
    std::vector<float> e(count + 2 * margin);
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = samples[foldPosition(static_cast<std::int64_t>(i) - std::int64_t{margin}, count) *
                       stride];
    // Predict on odd, update on even, predict on odd, update on even. No final K scaling is done
    // here; synthesis97ByConvolution applies K to each half.
    liftStep(e, 1, -kLiftAlpha);
    liftStep(e, 0, -kLiftBeta);
    liftStep(e, 1, kLiftGamma);
    liftStep(e, 0, kLiftDelta);
    for (std::size_t i = 0; i < count; ++i)
        samples[i * stride] = e[margin + i];
}

// Even positions go to low and odd to high, so 5 samples give 3 low and 2 high.
Mg2LowHigh forward97(const std::vector<float>& signal) {
    std::vector<float> work = signal;
    forwardLifting97(work.data(), work.size());
    Mg2LowHigh out;
    for (std::size_t i = 0; i < work.size(); ++i)
        (i % 2 == 0 ? out.low : out.high).push_back(work[i]);
    return out;
}

std::vector<double> synthesis97ByConvolution(const std::vector<double>& low,
                                             const std::vector<double>& high) {
    // Low must have the same count as high or one more, as forward97 produces for even and odd
    // lengths.
    if (low.size() != high.size() && low.size() != high.size() + 1)
        throw std::invalid_argument("mg2 encoder: low and high counts do not fit together");
    const std::size_t n = low.size() + high.size();
    // A single sample has no high partner, so only the K scaling is undone.
    if (n == 1)
        return {low[0] / kLiftK};
    // Low and high are interleaved back to even and odd positions, with low divided by K and high
    // multiplied by K before filtering.
    std::vector<double> y(n);
    for (std::size_t i = 0; i < low.size(); ++i)
        y[2 * i] = low[i] / kLiftK;
    for (std::size_t i = 0; i < high.size(); ++i)
        y[2 * i + 1] = high[i] * kLiftK;
    std::vector<double> x(n);
    for (std::size_t m = 0; m < n; ++m) {
        const auto pos = static_cast<std::int64_t>(m);
        double sum = 0;
        // The window m - 5 .. m + 5 covers both supports: low taps need |m - k| <= 3, and high
        // taps need k in m - 4 .. m + 4.
        for (std::int64_t k = pos - 5; k <= pos + 5; ++k) {
            const double v = y[foldPosition(k, n)];
            // Position k even: a low sample centred at k; odd: a high sample
            // whose filter is centred at k (tap 1 at k).
            sum += (k % 2 == 0) ? v * lowTap(pos - k) : v * highTap(pos - k + 1);
        }
        x[m] = sum;
    }
    return x;
}

Mg2Quarters forwardLevel97(Mg2Plane work) {
    checkPlane(work);
    // The read-only alias keeps the size reads below apart from the in-place lifting on work.
    const Mg2Plane& plane = work;
    const std::uint32_t w = plane.width, h = plane.height;
    if (w > 0 && h > 0) {
        for (std::uint32_t y = 0; y < h; ++y)
            forwardLifting97(&work.at(0, y), w, 1);
        if (h == 1) {
            for (std::uint32_t x = 0; x < w; ++x)
                forwardLifting97(&work.at(x, 0), h, w);
        } else {
            // Whole rows at a time: the same sums as forwardLifting97 on
            // each column (the folded neighbours hold the values the
            // extended signal would), in row order for the cache.
            liftRows(work, 1, -kLiftAlpha);
            liftRows(work, 0, -kLiftBeta);
            liftRows(work, 1, kLiftGamma);
            liftRows(work, 0, kLiftDelta);
        }
    }
    // Even positions round up. For example, w = 5, h = 3 gives quarters of 3x2 (ll), 2x2 (hl), 3x1
    // (lh) and 2x1 (hh).
    const std::uint32_t lw = (w + 1) / 2, hw = w / 2, lh = (h + 1) / 2, hh = h / 2;
    Mg2Quarters q{Mg2Plane(lw, lh), Mg2Plane(hw, lh), Mg2Plane(lw, hh), Mg2Plane(hw, hh)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Row parity chooses vertical low or high and column parity horizontal, so HL holds
            // even rows and odd columns.
            Mg2Plane& target = y % 2 == 0 ? (x % 2 == 0 ? q.ll : q.hl) : (x % 2 == 0 ? q.lh : q.hh);
            target.at(x / 2, y / 2) = work.at(x, y);
        }
    return q;
}

Mg2Plane synthesisLevelByConvolution(const Mg2Quarters& q) {
    for (const Mg2Plane* p : {&q.ll, &q.hl, &q.lh, &q.hh})
        checkPlane(*p);
    // The output size is the sum of the low and high halves in each direction.
    const std::uint32_t w = q.ll.width + q.hl.width, h = q.ll.height + q.lh.height;
    const auto fits = [](std::uint32_t low, std::uint32_t high) {
        return low == high || low == high + 1;
    };
    // The quarters must share sizes pairwise, and each low half must equal its high half or exceed
    // it by one.
    if (q.hl.height != q.ll.height || q.lh.width != q.ll.width || q.hh.width != q.hl.width ||
        q.hh.height != q.lh.height || !fits(q.ll.width, q.hl.width) ||
        !fits(q.ll.height, q.lh.height))
        throw std::invalid_argument("mg2 encoder: quarter planes do not fit together");
    // Columns: left half from ll over lh, right half from hl over hh.
    std::vector<double> columns(std::size_t{w} * h);
    // Synthesises source column x of top over bottom into output column outX of the intermediate
    // buffer.
    const auto column = [&](const Mg2Plane& top, const Mg2Plane& bottom, std::uint32_t x,
                            std::uint32_t outX) {
        std::vector<double> low(top.height), high(bottom.height);
        for (std::uint32_t y = 0; y < top.height; ++y)
            low[y] = top.at(x, y);
        for (std::uint32_t y = 0; y < bottom.height; ++y)
            high[y] = bottom.at(x, y);
        const std::vector<double> out = synthesis97ByConvolution(low, high);
        for (std::uint32_t y = 0; y < h; ++y)
            columns[std::size_t{y} * w + outX] = out[y];
    };
    // With no rows, the columns step is skipped, since synthesis97ByConvolution would be given
    // empty vectors.
    if (h > 0) {
        for (std::uint32_t x = 0; x < q.ll.width; ++x)
            column(q.ll, q.lh, x, 2 * x);
        for (std::uint32_t x = 0; x < q.hl.width; ++x)
            column(q.hl, q.hh, x, 2 * x + 1);
    }
    Mg2Plane plane(w, h);
    // Rows come second: each row's even columns are the low half and its odd columns the high
    // half.
    for (std::uint32_t y = 0; y < h && w > 0; ++y) {
        std::vector<double> low, high;
        for (std::uint32_t x = 0; x < w; ++x)
            (x % 2 == 0 ? low : high).push_back(columns[std::size_t{y} * w + x]);
        const std::vector<double> out = synthesis97ByConvolution(low, high);
        for (std::uint32_t x = 0; x < w; ++x)
            plane.at(x, y) = static_cast<float>(out[x]);
    }
    return plane;
}

// Subband 0 is the coarsest LL. Details run from the coarsest level to the finest; with 2 levels,
// 1..3 are HL, LH, HH of level 2 and 4..6 those of level 1. With keepLowPass, lowPass[p] is the LL
// after p levels, and lowPass[0] is the input.
Mg2Pyramid forwardPyramid97(Mg2Plane plane, std::uint32_t levels, bool keepLowPass) {
    checkPlane(plane);
    Mg2Pyramid pyramid;
    pyramid.subbands.resize(3 * std::size_t{levels} + 1);
    if (keepLowPass)
        pyramid.lowPass.push_back(plane);
    Mg2Plane current = std::move(plane);
    for (std::uint32_t d = 1; d <= levels; ++d) {
        Mg2Quarters q = forwardLevel97(std::move(current));
        const std::size_t first = 3 * std::size_t{levels - d} + 1; // HL of level d
        pyramid.subbands[first] = std::move(q.hl);
        pyramid.subbands[first + 1] = std::move(q.lh);
        pyramid.subbands[first + 2] = std::move(q.hh);
        current = std::move(q.ll);
        if (keepLowPass)
            pyramid.lowPass.push_back(current);
    }
    pyramid.subbands[0] = std::move(current);
    return pyramid;
}

// Rebuilds from subbands[0] one level at a time, down to toLevel. toLevel equal to levels returns
// the LL unchanged.
Mg2Plane synthesisByConvolution(const std::vector<Mg2Plane>& subbands, std::uint32_t levels,
                                std::uint32_t toLevel) {
    if (subbands.size() != 3 * std::size_t{levels} + 1 || toLevel > levels)
        throw std::invalid_argument("mg2 encoder: subband count or level does not fit");
    Mg2Plane current = subbands[0];
    for (std::uint32_t d = levels; d > toLevel; --d) {
        const std::size_t first = 3 * std::size_t{levels - d} + 1;
        current = synthesisLevelByConvolution(
            {std::move(current), subbands[first], subbands[first + 1], subbands[first + 2]});
    }
    return current;
}

// ---- gains and steps --------------------------------------------------------

float subbandGain(std::uint32_t levels, std::size_t index) {
    // Index 3L is the last detail subband of level 1.
    if (index > 3 * std::size_t{levels})
        throw std::invalid_argument("mg2 encoder: subband index beyond 3L");
    // Counts the levels the subband went low in both directions before its own. Index 0 counts all
    // levels, and a detail subband of level d counts d - 1. With 3 levels, index 5 is LH of level
    // 2: one low step, giving kLowGain² times kLowGain times kHighGain.
    const std::uint32_t lowSteps =
        index == 0 ? levels : levels - static_cast<std::uint32_t>((index - 1) / 3) - 1;
    float gain = 1.0f;
    for (std::uint32_t d = 0; d < lowSteps; ++d)
        gain = static_cast<float>(double{gain} * kLowGain * kLowGain);
    if (index == 0)
        return gain;
    switch ((index - 1) % 3) {
    case 0: // HL: horizontally high
        return static_cast<float>(double{gain} * kHighGain * kLowGain);
    case 1: // LH: vertically high
        return static_cast<float>(double{gain} * kLowGain * kHighGain);
    default:
        return static_cast<float>(double{gain} * kHighGain * kHighGain);
    }
}

// Level 0 gives 1, and each further level divides by the same constant, so level 1 gives about
// 0.661. Negative levels give scales above 1.
float levelScale(int level) {
    return static_cast<float>(1.0 / std::pow(1.5133282207855925, static_cast<double>(level)));
}

// Reconstruction sits at (|q| + 0.06) steps with the sign of q. With step 2, q = 1 gives 2.12 and
// q = -1 gives -2.12. A zero step or a zero q gives 0.
float dequantise(std::int32_t q, float step) {
    if (step == 0.0f || q == 0)
        return 0.0f;
    const float h = step / 2.0f;
    const float i = static_cast<float>(q);
    return q > 0 ? h + (i - 0.44f) * step : (i + 0.44f) * step - h;
}

// Tries 0 and the magnitudes guess - 1 .. guess + 1 (at least 1), keeping whichever dequantises
// closest. A tie keeps the smaller. For 2.2 with step 2 the guess is 1: q = 1 returns 2.12, error
// 0.08, which beats 0 (error 2.2) and 2 (4.12). NaN, infinite values and a zero step give 0.
std::int32_t quantise(float value, float step) {
    if (step == 0.0f || !(std::fabs(value) < std::numeric_limits<float>::max()))
        return 0;
    const double ratio = std::fabs(double{value}) / std::fabs(double{step});
    // This test on the ratio comes before the floor is cast to int32. The count after the search
    // is checked again below.
    if (ratio > 32770.0)
        throw std::invalid_argument("mg2 encoder: coefficient beyond 16 bits; use a larger step");
    const auto sign = value < 0 ? -1 : 1;
    const auto guess = static_cast<std::int32_t>(std::floor(ratio + 0.44));
    std::int32_t best = 0;
    float bestError = std::fabs(value);
    for (std::int32_t m = std::max(guess - 1, 1); m <= guess + 1; ++m) {
        const float error = std::fabs(dequantise(sign * m, step) - value);
        if (error < bestError) {
            best = m;
            bestError = error;
        }
    }
    if (best > 32768)
        throw std::invalid_argument("mg2 encoder: coefficient beyond 16 bits; use a larger step");
    return sign * best;
}

// ---- Huffman codes from frequencies -----------------------------------------

Mg2Codes huffmanCodesFor(const std::array<std::uint64_t, 256>& frequencies) {
    // The used symbols are collected in ascending order, which also fixes leaf numbering.
    std::vector<unsigned> used;
    for (unsigned s = 0; s < 256; ++s)
        if (frequencies[s] != 0)
            used.push_back(s);
    Mg2Codes codes;
    // Zero or one symbol in use still yields a valid table: one code of length 1. An empty table
    // names symbol 0.
    if (used.size() <= 1) {
        codes.counts[0] = 1;
        codes.symbols.push_back(static_cast<std::uint8_t>(used.empty() ? 0 : used[0]));
        return codes;
    }
    // Huffman tree over the used symbols; nodes 0 .. n - 1 are the leaves.
    const std::size_t n = used.size();
    // Internal nodes are numbered from n up as they are made, so the last one made is the root.
    // There are 2n - 1 nodes in all.
    std::vector<std::size_t> parent(2 * n - 1, 0);
    using Entry = std::pair<std::uint64_t, std::size_t>; // weight, node
    // A min-heap on (weight, node). Equal weights pop the smaller node first, so the tree is the
    // same on every run.
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    for (std::size_t i = 0; i < n; ++i)
        queue.push({frequencies[used[i]], i});
    std::size_t next = n;
    while (queue.size() > 1) {
        const Entry a = queue.top();
        queue.pop();
        const Entry b = queue.top();
        queue.pop();
        parent[a.second] = parent[b.second] = next;
        queue.push({a.first + b.first, next++});
    }
    const std::size_t root = next - 1;
    std::vector<unsigned> length(n, 0);
    // A depth is at most n - 1, and the table is at least 17 long so that the loop below can read
    // index 16.
    std::vector<unsigned> bits(std::max<std::size_t>(n, 17), 0); // codes per length, any depth
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t node = i; node != root; node = parent[node])
            ++length[i];
        ++bits[length[i]];
    }
    // Limit to 16 bits: two codes at the deepest length become one a level
    // up, and a shorter code becomes two one level longer.
    for (std::size_t i = bits.size() - 1; i > 16; --i)
        while (bits[i] > 0) {
            // j is the longest length below i - 1 that still has a code. Removing two codes of
            // 2^-i and adding one at i - 1, then splitting one code at j into two at j + 1, leaves
            // the Kraft sum unchanged.
            std::size_t j = i - 2;
            while (bits[j] == 0)
                --j;
            bits[i] -= 2;
            bits[i - 1] += 1;
            bits[j + 1] += 2;
            bits[j] -= 1;
        }
    // 256 codes of 8 bits do not fit a byte count: one of them one bit longer.
    if (bits[8] == 256) {
        bits[8] = 255;
        bits[9] = 1;
    }
    // Shortest codes to the most frequent symbols.
    std::vector<unsigned> order = used;
    std::stable_sort(order.begin(), order.end(),
                     [&](unsigned a, unsigned b) { return frequencies[a] > frequencies[b]; });
    std::size_t k = 0;
    // order is consumed from the front: the k-th most frequent symbol gets the k-th shortest
    // length. Within one length, symbols are listed ascending.
    for (unsigned len = 1; len <= 16; ++len) {
        codes.counts[len - 1] = static_cast<std::uint8_t>(bits[len]);
        std::vector<std::uint8_t> ofLength;
        for (unsigned c = 0; c < bits[len]; ++c)
            ofLength.push_back(static_cast<std::uint8_t>(order[k++]));
        std::sort(ofLength.begin(), ofLength.end());
        codes.symbols.insert(codes.symbols.end(), ofLength.begin(), ofLength.end());
    }
    return codes;
}

// Raw blocks add nothing to the counts.
std::array<std::uint64_t, 256> symbolFrequencies(const Mg2BandTable& table) {
    std::array<std::uint64_t, 256> frequencies{};
    for (const Mg2Block& block : table.blocks)
        if (!block.raw)
            for (const Mg2Symbol& s : block.symbols)
                ++frequencies[s.symbol];
    return frequencies;
}

// Recomputes a table's codes from the blocks it holds now.
void useHuffmanCodesForBlocks(Mg2BandTable& table) {
    Mg2Codes codes = huffmanCodesFor(symbolFrequencies(table));
    table.counts = codes.counts;
    table.symbols = std::move(codes.symbols);
}

// ---- the encoder ------------------------------------------------------------

namespace {

// The encoder over band planes made one at a time (planeOf(b) for b = 0 ..
// bands - 1), so that only one band's pyramid is held at once.
Mg2Encoded encodeBands(std::uint32_t width, std::uint32_t height, std::uint32_t bands,
                       const std::function<Mg2Plane(std::uint32_t)>& planeOf,
                       const Mg2EncodeOptions& options) {
    // Zero sizes are rejected before any table is built.
    if (width == 0 || height == 0 || bands == 0)
        throw std::invalid_argument("mg2 encoder: empty image");
    if (options.recordWidth == 0 || options.recordHeight == 0 || options.blockWidth == 0 ||
        options.blockHeight == 0)
        throw std::invalid_argument("mg2 encoder: empty record or block size");
    const std::uint32_t levels = options.levels;
    const std::size_t subbandCount = 3 * std::size_t{levels} + 1;

    Mg2Encoded encoded;
    Mg2File& file = encoded.file;
    file.bands = bands;
    file.levels = levels;
    file.width = width;
    file.height = height;
    // Metadata is always present. Turning dithering off adds an IMAGE::NO_DITHER entry after the
    // caller's entries.
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries = options.metadata;
    if (!options.dither)
        file.metadata->entries.push_back({"IMAGE::NO_DITHER", std::vector<std::uint8_t>{1}});
    // With colourSchemeKey, grey gets 3 and RGB 0. Other band counts leave the default.
    if (options.colourSchemeKey && (bands == 1 || bands == 3))
        file.colourScheme = bands == 1 ? 3u : 0u;

    file.subbands.resize(subbandCount);
    // Each subband gets its dither offsets and a grid of records over its own size. Each record
    // has one optional table per band, and a band left empty stays nullopt.
    for (std::size_t k = 0; k < subbandCount; ++k) {
        const auto offsets =
            options.ditherOffsets ? options.ditherOffsets(k) : defaultDitherOffsets(k);
        file.subbands[k].ditherX = offsets[0];
        file.subbands[k].ditherY = offsets[1];
        for (const Mg2Rect& rect : gridRectangles(subbandSize(width, height, levels, k),
                                                  options.recordWidth, options.recordHeight))
            file.subbands[k].records.push_back(
                {rect, std::vector<std::optional<Mg2BandTable>>(bands)});
    }
    // Slots are sized up front, so results can be stored per band as each band finishes.
    if (options.keepPlanes) {
        encoded.levels.assign(levels + 1, std::vector<Mg2Plane>(bands));
        encoded.quantised.assign(subbandCount, std::vector<std::vector<std::int32_t>>(bands));
        encoded.dequantised.assign(subbandCount, std::vector<Mg2Plane>(bands));
    }
    encoded.steps.assign(subbandCount, std::vector<float>(bands));

    // planeOf is called once per band, so encodeImage builds each band's plane only when it is
    // needed.
    for (std::uint32_t b = 0; b < bands; ++b) {
        Mg2Plane plane = planeOf(b);
        if (plane.width != width || plane.height != height)
            throw std::invalid_argument("mg2 encoder: band planes differ in size");
        Mg2Pyramid pyramid = forwardPyramid97(std::move(plane), levels, options.keepPlanes);
        if (options.keepPlanes)
            for (std::uint32_t p = 0; p <= levels; ++p) {
                Mg2Plane& level = encoded.levels[p][b];
                level = std::move(pyramid.lowPass[p]);
                // The kept low passes are scaled the way referenceDecode scales its output, so the
                // two can be compared level by level.
                const float scale = levelScale(static_cast<int>(p));
                for (float& v : level.samples)
                    v *= scale;
            }
        for (std::size_t k = 0; k < subbandCount; ++k) {
            Mg2Plane& coefficients = pyramid.subbands[k];
            const float base = options.stepFor ? options.stepFor(k, b) : options.step;
            // The negated >= test also rejects NaN.
            if (!(base >= 0.0f) || std::isinf(base))
                throw std::invalid_argument("mg2 encoder: steps must be finite and not negative");
            // The effective step is base divided by the subband gain. A base of 1 with a gain of 2
            // gives 0.5, and a zero base stays zero, so every coefficient becomes 0.
            const float step = base * 1.0f / subbandGain(levels, k);
            encoded.steps[k][b] = step;
            // Only band 0 is dithered, and only with a nonzero step.
            const bool dither = options.dither && b == 0 && step != 0.0f;
            const Mg2Subband& subband = file.subbands[k];

            std::vector<std::int32_t> q(coefficients.samples.size());
            for (std::uint32_t y = 0; y < coefficients.height; ++y)
                for (std::uint32_t x = 0; x < coefficients.width; ++x) {
                    float v = coefficients.at(x, y);
                    // The pattern is read at the coefficient's position shifted by the subband's
                    // offsets. The kept dequantised plane subtracts the same value, as a decoder
                    // that knows the offsets would.
                    if (dither)
                        v += step *
                             Quillmark::mg2DitherValue(y + subband.ditherY, x + subband.ditherX);
                    q[std::size_t{y} * coefficients.width + x] = quantise(v, step);
                }
            if (options.keepPlanes) {
                Mg2Plane dequantised(coefficients.width, coefficients.height);
                for (std::uint32_t y = 0; y < coefficients.height; ++y)
                    for (std::uint32_t x = 0; x < coefficients.width; ++x) {
                        float v = dequantise(q[std::size_t{y} * coefficients.width + x], step);
                        if (dither)
                            v -= step * Quillmark::mg2DitherValue(y + subband.ditherY,
                                                                  x + subband.ditherX);
                        dequantised.at(x, y) = v;
                    }
                encoded.dequantised[k][b] = std::move(dequantised);
            }
            // The coefficients are released once quantised; q holds what the records need.
            coefficients = Mg2Plane();

            // table.step stores the base step, not the step divided by the gain that was used to
            // quantise.
            for (Mg2Record& record : file.subbands[k].records) {
                Mg2BandTable table;
                table.step = base;
                table.blockWidth = options.blockWidth;
                table.blockHeight = options.blockHeight;
                // Blocks index q with the subband's width. Block rectangles include both bounds,
                // hence the <= in the loops.
                const Mg2Size size = subbandSize(width, height, levels, k);
                std::vector<std::vector<Mg2Symbol>> streams;
                std::vector<bool> empty;
                bool recordZero = true;
                for (const Mg2Rect& block :
                     blockRectangles(record.rect, options.blockWidth, options.blockHeight)) {
                    std::vector<std::int32_t> values;
                    bool allZero = true;
                    for (std::uint64_t y = block.y0; y <= block.y1; ++y)
                        for (std::uint64_t x = block.x0; x <= block.x1; ++x) {
                            const std::int32_t v = q[y * size.width + x];
                            allZero = allZero && v == 0;
                            values.push_back(v);
                        }
                    recordZero = recordZero && allZero;
                    // An all-zero block is written empty only when emptyZeroBlocks is set;
                    // otherwise its zeros are coded like any other block.
                    empty.push_back(allZero && options.emptyZeroBlocks);
                    streams.push_back(empty.back() ? std::vector<Mg2Symbol>{}
                                                   : symbolsForCoefficients(values));
                }
                // A skipped record leaves this band's table nullopt.
                if (recordZero && options.omitZeroTables)
                    continue; // band table offset 0: zeros
                std::array<std::uint64_t, 256> frequencies{};
                for (const auto& stream : streams)
                    for (const Mg2Symbol& s : stream)
                        ++frequencies[s.symbol];
                // The codes come from this record's streams alone, so each record of each band may
                // have its own table.
                Mg2Codes codes = huffmanCodesFor(frequencies);
                table.counts = codes.counts;
                table.symbols = std::move(codes.symbols);
                const Mg2BlockCoder coder(table.counts, table.symbols);
                for (std::size_t i = 0; i < streams.size(); ++i)
                    table.blocks.push_back(
                        {{}, empty[i] ? Bytes{0xFF, 0xA3} : coder.blockBytes(streams[i])});
                record.bands[b] = std::move(table);
            }
            if (options.keepPlanes)
                encoded.quantised[k][b] = std::move(q);
        }
    }
    // The file is written only after every band has filled its records.
    encoded.written = writeFile(file);
    return encoded;
}

} // namespace

// Every plane is checked here, and encodeBands rejects any plane whose size differs from the
// first. Each band is passed as a copy of its plane.
Mg2Encoded encodePlanes(const std::vector<Mg2Plane>& planes, const Mg2EncodeOptions& options) {
    if (planes.empty())
        throw std::invalid_argument("mg2 encoder: no band planes");
    for (const Mg2Plane& p : planes)
        checkPlane(p);
    return encodeBands(
        planes[0].width, planes[0].height, static_cast<std::uint32_t>(planes.size()),
        [&](std::uint32_t b) { return planes[b]; }, options);
}

// The pixels are checked once, then each band's plane is made when encodeBands asks for it.
Mg2Encoded encodeImage(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                       std::uint32_t height, std::uint32_t bands, const Mg2EncodeOptions& options) {
    checkPixels(pixels, width, height, bands);
    return encodeBands(
        width, height, bands,
        [&](std::uint32_t b) { return planeOfPixels(pixels, width, height, bands, b); }, options);
}

// ---- reference decodes ------------------------------------------------------

Mg2Plane magnifyByConvolution(const Mg2Plane& plane) {
    // The plane is treated as an LL with zero detail quarters of equal size, so the output is
    // twice as wide and twice as tall.
    checkPlane(plane);
    return synthesisLevelByConvolution({plane, Mg2Plane(plane.width, plane.height),
                                        Mg2Plane(plane.width, plane.height),
                                        Mg2Plane(plane.width, plane.height)});
}

// Works only on a result encoded with keepPlanes, since it synthesises from the kept dequantised
// subbands. A level of 0 or more stops synthesis at that level. A negative level synthesises
// fully, scales, then magnifies -level times; -1, for example, scales by about 1.513 and doubles
// the size once.
std::vector<Mg2Plane> referenceDecode(const Mg2Encoded& encoded, int level) {
    const std::uint32_t levels = encoded.file.levels;
    if (encoded.dequantised.size() != 3 * std::size_t{levels} + 1)
        throw std::invalid_argument("mg2 encoder: encoded without its planes");
    if (level > static_cast<int>(levels))
        throw std::invalid_argument("mg2 encoder: level beyond the file's levels");
    const float scale = levelScale(level);
    std::vector<Mg2Plane> planes;
    for (std::uint32_t b = 0; b < encoded.file.bands; ++b) {
        std::vector<Mg2Plane> subbands;
        for (const auto& perBand : encoded.dequantised)
            subbands.push_back(perBand.at(b));
        Mg2Plane plane = synthesisByConvolution(subbands, levels,
                                                static_cast<std::uint32_t>(std::max(level, 0)));
        for (float& v : plane.samples)
            v *= scale;
        for (int m = level; m < 0; ++m)
            plane = magnifyByConvolution(plane);
        planes.push_back(std::move(plane));
    }
    return planes;
}

// Inverts the matrix planeOfPixels uses: planes (255, 0, 0) give RGB (255, 255, 255). The results
// are left unrounded and unclamped.
std::vector<double> rgbOfYiq(const std::vector<Mg2Plane>& planes) {
    if (planes.size() != 3)
        throw std::invalid_argument("mg2 encoder: Y, I, Q need three planes");
    for (const Mg2Plane& p : planes) {
        checkPlane(p);
        if (p.width != planes[0].width || p.height != planes[0].height)
            throw std::invalid_argument("mg2 encoder: band planes differ in size");
    }
    const std::size_t count = planes[0].samples.size();
    std::vector<double> rgb(3 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const double y = planes[0].samples[i], in = planes[1].samples[i], q = planes[2].samples[i];
        rgb[3 * i] = y + 1225.0 / 1296 * in + 205.0 / 324 * q;
        rgb[3 * i + 1] = y - 125.0 / 432 * in - 65.0 / 108 * q;
        rgb[3 * i + 2] = y - 475.0 / 432 * in + 185.0 / 108 * q;
    }
    return rgb;
}

// A gradient across x plus a band-dependent wave down y, with noise of standard deviation 4. Cells
// where (x / 13 + y / 9 + b) % 3 is 0 become 230 - v / 4, so the patches fall in different places
// per band. Values are rounded, then clamped to 0..255.
std::vector<std::uint8_t> photoLikePixels(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t bands, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 4.0);
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * bands);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::uint32_t b = 0; b < bands; ++b) {
                double v = 40 + 150.0 * x / width + 30 * std::sin(0.11 * y + b) + noise(rng);
                if ((x / 13 + y / 9 + b) % 3 == 0)
                    v = 230 - v / 4; // flat patches with hard edges
                pixels[(std::size_t{y} * width + x) * bands + b] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
    return pixels;
}

// Values are rounded and clamped to 0..255 first, as an 8-bit decode would store them. Identical
// data returns 99 instead of infinity, and an MSE of 1 gives about 48.13 dB.
double psnr8(const std::vector<std::uint8_t>& reference, const std::vector<double>& values) {
    if (reference.size() != values.size() || reference.empty())
        throw std::invalid_argument("mg2 encoder: sample counts differ");
    double sum = 0;
    for (std::size_t i = 0; i < reference.size(); ++i) {
        const double d = std::clamp(std::round(values[i]), 0.0, 255.0) - reference[i];
        sum += d * d;
    }
    const double mse = sum / static_cast<double>(reference.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Widens the bytes to doubles and uses the overload above.
double psnr8(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& values) {
    return psnr8(reference, std::vector<double>(values.begin(), values.end()));
}

} // namespace mg2test
