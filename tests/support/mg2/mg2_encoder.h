#pragma once

// A test-side encoder of generation-2 MrSID files: real images from pixels,
// written through the layout writer of mg2_file_writer.h.
//
// Pipeline, per image band:
//   1. colour: grey stays as it is; RGB becomes Y, I, Q (single precision)
//        Y = 0.3 R + 0.6 G + 0.1 B
//        I = 0.6 R - 0.28 G - 0.32 B
//        Q = 0.21 R - 0.53 G + 0.32 B
//      (a decoder of these files produces these planes, band 0 = Y).
//   2. wavelet: L levels of the forward irreversible 9/7 lifting, single
//      precision, each level rows first (horizontal), then columns
//      (vertical), on the low-low plane of the level before. No scaling by K:
//      the subband gains below stand in for it.
//   3. quantiser: the coefficient c of file subband k, band b, at subband
//      column x, row y, with
//        step = base step(k, b) / gain(k)                     (float)
//        v    = c + step * dither(y + dy_k, x + dx_k)         (band 0, dither on)
//        v    = c                                             (otherwise)
//      becomes the integer q whose dequantised value (dequantise below) is
//      nearest to v. A decoder that dequantises q and subtracts
//      step * dither gets c back within half a step (0.53 step in the zero
//      bin). dither() is the shared 128 x 128 table of mg2_dither_pattern.h.
//   4. records and blocks: each subband plane is tiled by records of
//      recordWidth x recordHeight coefficients (gridRectangles), each record
//      by blocks of blockWidth x blockHeight (cut at the record's edges).
//      One band table per record and band: canonical Huffman codes built
//      from the symbol frequencies of that record's blocks (huffmanCodesFor),
//      the base step, the block size. A block's quantised values, row-major,
//      become the symbol stream of symbolsForCoefficients (trailing zeros
//      coded too); an all-zero block is written as the bare 0xFF 0xA3 marker
//      when emptyZeroBlocks is set (the next marker follows, so a decoder
//      reads it as zeros).
//   5. metadata: the file always has the 0xFF 0xD0 reference and the
//      classical metadata block; "IMAGE::NO_DITHER" is stored when dither is
//      off; "IMAGE::COLOR_SCHEME" (0 RGB, 3 Grayscale) when asked.
//
// Scales. A level-0 decoder's leaf k holds (q dequantised with step, dither
// subtracted), i.e. the lifting coefficient c within quantisation error;
// Mg2Encoded::dequantised gives these values exactly as the decoder's
// formulas make them at level 0 (dither in every subband of band 0, offsets
// from each subband header). A decoder at level p > 0 divides every step by
// 1.5133282207855925^p (= K^2p, K the 9/7 gain 1.2301741); synthesising the
// level-p tree then gives LL_p / K^2p, near pixel scale:
//   - referenceDecode(encoded, p): exactly what a decoder should give, from
//     the quantised file (its float arithmetic differs by rounding only);
//   - Mg2Encoded::levels[p]: the unquantised forward LL_p times
//     levelScale(p) (a constant image c gives c at every level).
// A region or strip decode is the matching rectangle of these planes.
// With dither off and the default step 1, a constant 8-bit image decodes to
// itself after rounding at every level from -1 to L; with dither on, the
// pattern subtracted from the zero coefficients of the high bands leaves
// noise of up to one grey level.
//
// Signals of one sample. Whenever a level's low-low plane is 1 wide (or 1
// high) the 1-D transform of that row (column) has one low sample and no
// high sample. The forward gives L0 = K x there (the lifting of the
// constant signal that the folded extension makes of it, as for a constant
// of any length); the synthesis that inverts it is x = L0 / K. That is what
// the inverse lifting gives when run over the extended constant: its high
// samples start at 0, step 2 makes them -2 x 0.8829111 L0, step 3 then gives
// L0 (1 - 4 x 0.052980117 x 0.8829111) = L0 / K (within 1e-6). It is also
// what synthesis97ByConvolution does. Reading the single low sample in place
// of the missing high samples would break the constant-image property at
// every level whose plane is that small.
//
// Usage, a grey 300 x 200 image with 3 levels:
//   std::vector<std::uint8_t> grey(300 * 200, 128);
//   mg2test::Mg2EncodeOptions options;
//   options.levels = 3;
//   options.step = 2.0f;
//   const mg2test::Mg2Encoded encoded = mg2test::encodeImage(grey, 300, 200, 1, options);
//   mg2test::saveFile(encoded.written, path);       // or encoded.written.bytes
//   encoded.levels[2][0].at(x, y);                   // what a level-2 decode gives, ~
//   encoded.dequantised[k][0].at(x, y);              // leaf k at level 0, exactly
//
// Damaged files: change encoded.file (records, band tables, raw block bytes)
// and write it again with writeFile, possibly with Mg2Overrides.

#include "mg2_file_writer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace mg2test {

// ---- planes -----------------------------------------------------------------

struct Mg2Plane {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> samples; // row-major, width * height

    Mg2Plane() = default;
    Mg2Plane(std::uint32_t w, std::uint32_t h, float fill = 0.0f)
        : width(w), height(h), samples(std::size_t{w} * h, fill) {}
    float& at(std::uint32_t x, std::uint32_t y) { return samples[std::size_t{y} * width + x]; }
    float at(std::uint32_t x, std::uint32_t y) const { return samples[std::size_t{y} * width + x]; }
};

// Band planes of 8-bit pixels, band-interleaved (width * height * bands
// values): one band gives the grey plane as it is, three bands (R, G, B) the
// Y, I, Q planes of the formulas above. Other band counts, or a pixel count
// that does not match, throw std::invalid_argument.
std::vector<Mg2Plane> planesOfPixels(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t bands);

// ---- 9/7 wavelet ------------------------------------------------------------

// The lifting constants, single precision, as a decoder's inverse lifting
// uses them (in reverse order, with opposite signs):
//   inverse: L -= 0.44350684 (H[n-1] + H[n]);  H -= 0.8829111 (L[n] + L[n+1]);
//            L += 0.052980117 (H[n-1] + H[n]); H += 1.5861344 (L[n] + L[n+1])
//   forward: H -= 1.5861344 (L[n] + L[n+1]);   L -= 0.052980117 (H[n-1] + H[n]);
//            H += 0.8829111 (L[n] + L[n+1]);   L += 0.44350684 (H[n-1] + H[n])
// where L[n] is the sample at position 2n and H[n] the one at 2n + 1.
inline constexpr float kLiftAlpha = 1.5861344f;
inline constexpr float kLiftBeta = 0.052980117f;
inline constexpr float kLiftGamma = 0.8829111f;
inline constexpr float kLiftDelta = 0.44350684f;
// The gain that the lifting leaves out: its low-pass output of a constant
// signal c is K c, its high-pass output 0.
inline constexpr double kLiftK = 1.230174104914001;

// Whole-sample symmetric extension, folded as often as needed: the position
// in 0 .. count - 1 that position i mirrors (-i mirrors i, count - 1 + i
// mirrors count - 1 - i). A signal of one sample maps every position to 0.
std::size_t foldPosition(std::int64_t i, std::size_t count);

// Forward 1-D lifting in place on count samples spaced stride floats apart:
// afterwards low-pass samples stand at even positions (ceil(count / 2) of
// them) and high-pass samples at odd ones (floor(count / 2)). Samples
// outside the signal come from the folded input (foldPosition); this equals
// extending each lifting step's input symmetrically for count >= 2, and for
// count == 1 gives the low-pass sample of a constant signal, about K x (see
// "Signals of one sample" above).
void forwardLifting97(float* samples, std::size_t count, std::size_t stride = 1);

struct Mg2LowHigh {
    std::vector<float> low;  // ceil(n / 2)
    std::vector<float> high; // floor(n / 2)
};
Mg2LowHigh forward97(const std::vector<float>& signal);

// The reference synthesis, independent of the lifting: convolution with the
// 9/7 synthesis filters of ITU-T T.800 Table F.4 (low-pass: 1.115087052456994
// at 0, 0.5912717631142470 at +-1, -0.05754352622849957 at +-2,
// -0.09127176311424948 at +-3; high-pass: 0.6029490182363579 at 1,
// -0.2668641184428723 at 0 and 2, -0.07822326652898785 at -1 and 3,
// 0.01686411844287495 at -2 and 4, 0.02674875741080976 at -3 and 5), in
// double precision, over the interleaved coefficients extended by
// foldPosition. Input in the lifting's own scale (what forwardLifting97
// makes and a decoder's inverse lifting takes): the low samples are divided
// by K and the high samples multiplied by K to get the table's scale.
// low.size() must be high.size() or high.size() + 1 (else
// std::invalid_argument); a single low sample gives low / K (the rule of
// T.800 for a one-sample signal starting at an even position).
std::vector<double> synthesis97ByConvolution(const std::vector<double>& low,
                                             const std::vector<double>& high);

// One level of the 2-D forward transform of a plane: rows, then columns,
// split into the four quarter planes (ll: even columns and rows; hl: odd
// columns, even rows; lh: even columns, odd rows; hh: odd columns and rows).
struct Mg2Quarters {
    Mg2Plane ll, hl, lh, hh;
};
Mg2Quarters forwardLevel97(Mg2Plane plane);

// The 2-D reference synthesis of one level (columns, then rows, each by
// synthesis97ByConvolution): a plane of (ll.width + hl.width) x
// (ll.height + lh.height). The quarters' sizes must fit together (else
// std::invalid_argument).
Mg2Plane synthesisLevelByConvolution(const Mg2Quarters& quarters);

// The whole forward pyramid of one band plane.
struct Mg2Pyramid {
    std::vector<Mg2Plane> subbands; // 3L + 1 planes in file subband order
    std::vector<Mg2Plane> lowPass;  // L + 1 planes: lowPass[0] the input, lowPass[d] LL_d
};
Mg2Pyramid forwardPyramid97(Mg2Plane plane, std::uint32_t levels, bool keepLowPass = true);

// The reference synthesis of file subbands (3L + 1 planes in file order, in
// the lifting's scale) up to level p (0 .. L): LL_p in the lifting's scale.
// Sizes must be those of subbandSize; a count, level or sizes that do not
// fit together throw std::invalid_argument.
Mg2Plane synthesisByConvolution(const std::vector<Mg2Plane>& subbands, std::uint32_t levels,
                                std::uint32_t toLevel = 0);

// ---- gains and steps --------------------------------------------------------

// Gain of file subband `index` of an L-level image, as a decoder's subband
// tree gives its leaf: starting from 1 at the image, each level multiplies
// by f(horizontal) x f(vertical), f = 1.1496044397354126 for a low-pass and
// 0.8698644206960049 for a high-pass direction (double products, stored as
// float after each level). So LL_L has (1.1496...)^2L and the HH band of
// level d has (1.1496...)^(2d - 2) x 0.8698...^2.
float subbandGain(std::uint32_t levels, std::size_t index);

// float(1 / 1.5133282207855925^p), computed in double: the factor by which a
// level-p decode scales its steps, and the factor from LL_p (lifting scale)
// to what a level-p decode shows. Negative (magnified) levels give powers
// of 1.5133282207855925.
float levelScale(int level);

// The dequantiser of the format, in float: step 0 gives 0; otherwise with
// h = step / 2, q > 0 gives h + (q - 0.44) step, q < 0 gives
// (q + 0.44) step - h, 0 gives 0.
float dequantise(std::int32_t q, float step);

// The integer whose dequantised value is nearest to value (ties to the one
// nearer zero): 0 below 0.53 step, then q for |value| in about
// [q - 0.44, q + 0.56) step. Step 0 gives 0. Results beyond +-32768 throw
// std::invalid_argument (the symbols hold 16 bits).
std::int32_t quantise(float value, float step);

// ---- Huffman codes from frequencies -----------------------------------------

struct Mg2Codes {
    std::array<std::uint8_t, 16> counts{}; // codes of length 1 .. 16
    std::vector<std::uint8_t> symbols;     // by code length, ascending values within one length
};

// Huffman code lengths of the symbols with non-zero frequency, limited to 16
// bits (deepest pairs moved up as in ITU-T T.81 Annex K.3, which keeps the
// Kraft sum at 1), as counts and symbol values for canonicalCodes. One
// symbol gets a 1-bit code; no symbol at all gives symbol 0 with a 1-bit
// code.
Mg2Codes huffmanCodesFor(const std::array<std::uint64_t, 256>& frequencies);

// The symbol frequencies of a table's blocks (raw blocks ignored).
std::array<std::uint64_t, 256> symbolFrequencies(const Mg2BandTable& table);

// Sets a table's counts and symbols to huffmanCodesFor(its frequencies).
void useHuffmanCodesForBlocks(Mg2BandTable& table);

// ---- the encoder ------------------------------------------------------------

struct Mg2EncodeOptions {
    std::uint32_t levels = 3;
    // Base step of every band table; stepFor, when set, gives it per file
    // subband and band instead. A step of 0 quantises everything to 0 (a
    // decoder makes zeros of it too); negative or non-finite steps throw
    // std::invalid_argument.
    float step = 1.0f;
    std::function<float(std::size_t subband, std::uint32_t band)> stepFor;
    // Dither on band 0: added before quantising, and no "IMAGE::NO_DITHER";
    // off: not added, and the key stored.
    bool dither = true;
    // Dither offsets (x, y) of each subband header; default
    // ((37 k + 11) mod 256, (53 k + 7) mod 256) for subband k, so that they
    // differ per subband and often exceed 127.
    std::function<std::array<std::uint8_t, 2>(std::size_t subband)> ditherOffsets;
    std::uint32_t recordWidth = 64;
    std::uint32_t recordHeight = 64;
    std::uint32_t blockWidth = 32;
    std::uint32_t blockHeight = 32;
    bool emptyZeroBlocks = true;
    // A record whose band quantises to zeros everywhere gets no band table
    // for that band (offset 0 in the record, which a decoder reads as zeros).
    bool omitZeroTables = false;
    bool colourSchemeKey = true; // store "IMAGE::COLOR_SCHEME"
    // More entries of the metadata block (e.g. "IMAGE::BITS_PER_SAMPLE" or
    // "IMAGE::DATA_TYPE" for planes beyond 8 bits), stored first.
    std::vector<mg3test::MetadataEntry> metadata;
    // Keep levels, quantised and dequantised in the result (large images
    // for benchmarks leave them out).
    bool keepPlanes = true;
};

struct Mg2Encoded {
    Mg2File file;       // the description written (blocks as raw bytes)
    Mg2Written written; // the file's bytes and layout
    // [p][band], p = 0 .. L: the forward LL_p times levelScale(p) (levels[0]
    // is the input plane: grey or Y, I, Q), without quantisation.
    std::vector<std::vector<Mg2Plane>> levels;
    // [k][band]: the quantised values of file subband k, row-major over the
    // subband plane (of subbandSize(k)).
    std::vector<std::vector<std::vector<std::int32_t>>> quantised;
    // [k][band]: what a level-0 decoder's leaf k holds: dequantise(q, step)
    // minus step * dither for band 0 when dither is on (float arithmetic).
    std::vector<std::vector<Mg2Plane>> dequantised;
    // [k][band]: the step used (base step / gain).
    std::vector<std::vector<float>> steps;
};

// An image file from band planes in the decoder's output space (grey, or
// Y, I, Q for a three-band RGB image; colour scheme 3 for one band, 0 for
// three, none stored otherwise). All planes must have the same size, at
// least 1 x 1 (else std::invalid_argument).
Mg2Encoded encodePlanes(const std::vector<Mg2Plane>& planes, const Mg2EncodeOptions& options);

// An image file from 8-bit pixels (planesOfPixels, then encodePlanes).
Mg2Encoded encodeImage(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                       std::uint32_t height, std::uint32_t bands,
                       const Mg2EncodeOptions& options = {});

// ---- reference decodes -----------------------------------------------------

// One level of the reference synthesis with zero high-pass bands: a plane
// twice as wide and high (the magnified level below level 0).
Mg2Plane magnifyByConvolution(const Mg2Plane& plane);

// What a decoder of the file gives at `level` for the whole image, per band
// (grey, or Y, I, Q), from the reference synthesis in double precision:
// level p >= 0: the dequantised subbands synthesised up to LL_p, times
// levelScale(p); level -m: the level-0 result times levelScale(-m)
// (= K^2m), magnified m times (magnifyByConvolution). The decoder's own
// float arithmetic differs by rounding only (1e-3 is ample). Needs the
// planes (keepPlanes); levels beyond L throw std::invalid_argument.
std::vector<Mg2Plane> referenceDecode(const Mg2Encoded& encoded, int level);

// R, G, B (band-interleaved, unrounded) of Y, I, Q planes by the exact
// inverse of the matrix above.
std::vector<double> rgbOfYiq(const std::vector<Mg2Plane>& planes);

// Photograph-like test pixels, 8-bit, band-interleaved: a horizontal
// gradient, a vertical wave (shifted per band), Gaussian noise (sigma 4)
// and flat patches with hard edges; fixed for a seed.
std::vector<std::uint8_t> photoLikePixels(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t bands, std::uint32_t seed);

// Peak signal-to-noise ratio in dB of 8-bit samples against a reference
// (values rounded and clamped to 0 .. 255 first); 99 when equal. Counts
// that differ, or none, throw std::invalid_argument.
double psnr8(const std::vector<std::uint8_t>& reference, const std::vector<double>& values);
double psnr8(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& values);

} // namespace mg2test
