// Entropy decoding speed: every sub-block of a side x side RGB image (4096 by
// default, or the first argument) coded losslessly in 64 x 64 sub-blocks,
// decoded by the MQ bit-plane decoder, and the same pixels decoded by
// OpenJPEG (reversible 5/3, 64 x 64 code-blocks, one thread).
//
// OpenJPEG's decode is tier-1 plus everything else, and its library has no
// symbols to split the two by profile, so the bench bounds the rest from
// above with two more OpenJPEG decodes and subtracts:
//  - the same codestream asked for its top-left sample only: main header,
//    tile set-up, reading the tile and every packet header (tier-2), the
//    handful of code-blocks under that sample and a partial inverse wavelet;
//  - a flat image (all 128, so every coefficient is 0 and every code-block
//    empty) of the same size and coding parameters, decoded whole: header,
//    set-up, the per-code-block clear and copy, the full inverse 5/3 of all
//    levels, the level shift and the output image.
// Both overlap (header, set-up) and both hold a little tier-1 work, so their
// sum is at least OpenJPEG's non-tier-1 time, and whole minus that sum is a
// lower bound on its tier-1 time: an upper bound on its tier-1 speed.
// Our decode and the three OpenJPEG decodes take turns; each figure is the
// median of its turns.
#include "bitplane_encoder.h"
#include "mg3_subblock_decoder.h"
#include "taking_turns.h"
#include "time_ratio.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#ifdef PW_HAVE_OPENJPEG
#include <openjpeg.h>
#endif

namespace {

constexpr int kDefaultSide = 4096;
constexpr int kBands = 3;
constexpr int kLevels = 5;
constexpr int kBlock = 64;
constexpr int kTurns = 5;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A square image, band by band, rows of `side` samples.
struct Image {
    int side = 0;
    std::vector<std::vector<std::uint8_t>> bands;

    std::size_t samples() const { return static_cast<std::size_t>(side) * side; }
};

// A smooth scene with texture and noise.
Image makeScene(int side) {
    Image image{side,
                std::vector<std::vector<std::uint8_t>>(
                    kBands, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side))};
    std::mt19937 random(42);
    for (int b = 0; b < kBands; ++b)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double v = 128 + 60 * std::sin(x * 0.003 * (b + 1) + y * 0.002) +
                                 30 * std::sin(x * 0.05 + b) * std::cos(y * 0.043) +
                                 static_cast<double>(random() % 24) - 12;
                image.bands[b][static_cast<std::size_t>(y) * side + x] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
            }
    return image;
}

// One level of the reversible 5/3 lifting on a line of n samples with the
// given stride: low-pass samples first, then high-pass.
void forward53(std::int32_t* line, int n, int stride, std::vector<std::int32_t>& scratch) {
    if (n < 2)
        return;
    scratch.resize(n);
    for (int i = 0; i < n; ++i)
        scratch[i] = line[i * stride];
    auto at = [&](int i) { return scratch[i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i)]; };
    for (int i = 1; i < n; i += 2)
        scratch[i] -= (at(i - 1) + at(i + 1)) >> 1;
    for (int i = 0; i < n; i += 2)
        scratch[i] += (at(i - 1) + at(i + 1) + 2) >> 2;
    const int lows = (n + 1) / 2;
    for (int i = 0; i < n; ++i)
        line[(i % 2 == 0 ? i / 2 : lows + i / 2) * stride] = scratch[i];
}

struct Subblock {
    unsigned subband; // orientation of the reader's numbering: 0 LL, 2 HL, 3 LH, 4 HH
    int width, height;
    std::vector<std::vector<std::optional<mg3test::PlaneTokenSpec>>> bands;
    std::vector<Quillmark::MG3PlaneTokenList> lists;
};

void cutSubband(const std::vector<std::vector<std::int32_t>>& planes, int side, int x0, int y0,
                int w, int h, unsigned subband, std::vector<Subblock>& out,
                std::uint64_t& tokenBytes) {
    for (int by = 0; by < h; by += kBlock)
        for (int bx = 0; bx < w; bx += kBlock) {
            Subblock s;
            s.subband = subband;
            s.width = std::min(kBlock, w - bx);
            s.height = std::min(kBlock, h - by);
            for (int b = 0; b < kBands; ++b) {
                std::vector<std::int32_t> values(s.width * s.height);
                for (int y = 0; y < s.height; ++y)
                    for (int x = 0; x < s.width; ++x)
                        values[y * s.width + x] =
                            planes[b][static_cast<std::size_t>(y0 + by + y) * side + x0 + bx + x];
                const unsigned first = mg3test::firstPlaneOf(values);
                s.bands.push_back(
                    first == 0 ? decltype(s.bands)::value_type{}
                               : mg3test::encodeBand(values, s.width, s.height, subband,
                                                     {0, s.width - 1, 0, s.height - 1}, first, 31));
            }
            s.lists.resize(kBands);
            for (int b = 0; b < kBands; ++b)
                for (std::size_t p = 0; p < s.bands[b].size(); ++p) {
                    Quillmark::MG3PlaneToken token;
                    if (const auto& spec = s.bands[b][p]) {
                        token.data = spec->data.data();
                        token.length = static_cast<std::uint32_t>(spec->data.size());
                        token.flags = Quillmark::MG3PlaneToken::kPresent;
                        tokenBytes += spec->data.size();
                    }
                    s.lists[b].accept(static_cast<unsigned>(p), token);
                }
            out.push_back(std::move(s));
        }
}

// Every sub-block of the image's five-level 5/3 transform, coded.
std::vector<Subblock> codeSubblocks(const Image& image, std::uint64_t& tokenBytes) {
    const int side = image.side;
    std::vector<std::vector<std::int32_t>> planes(kBands);
    std::vector<std::int32_t> scratch;
    for (int b = 0; b < kBands; ++b) {
        planes[b].assign(image.bands[b].begin(), image.bands[b].end());
        for (auto& v : planes[b])
            v -= 128;
        int w = side, h = side;
        for (int level = 0; level < kLevels; ++level) {
            for (int y = 0; y < h; ++y)
                forward53(&planes[b][static_cast<std::size_t>(y) * side], w, 1, scratch);
            for (int x = 0; x < w; ++x)
                forward53(&planes[b][x], h, side, scratch);
            w = (w + 1) / 2;
            h = (h + 1) / 2;
        }
    }
    std::printf("coding the sub-blocks with the test-side encoder...\n");
    std::vector<Subblock> blocks;
    tokenBytes = 0;
    int w = side, h = side;
    for (int level = 0; level < kLevels; ++level) {
        const int lw = (w + 1) / 2, lh = (h + 1) / 2;
        cutSubband(planes, side, lw, 0, w - lw, lh, 2, blocks, tokenBytes); // high-pass in x
        cutSubband(planes, side, 0, lh, lw, h - lh, 3, blocks, tokenBytes); // high-pass in y
        cutSubband(planes, side, lw, lh, w - lw, h - lh, 4, blocks, tokenBytes);
        w = lw;
        h = lh;
    }
    cutSubband(planes, side, 0, 0, w, h, 0, blocks, tokenBytes);
    return blocks;
}

// One timed decode of every sub-block by the MQ bit-plane decoder.
pwbench::ChildMeasure decodeSubblocks(const std::vector<Subblock>& blocks) {
    std::vector<std::int32_t> out(kBands * kBlock * kBlock);
    std::int32_t* bases[kBands] = {out.data(), out.data() + kBlock * kBlock,
                                   out.data() + 2 * kBlock * kBlock};
    const auto start = Clock::now();
    for (const Subblock& s : blocks) {
        Quillmark::MG3SubblockGeometry g;
        g.bands = kBands;
        g.planeCount = 32;
        g.blockSize = kBlock;
        g.subband = static_cast<std::uint8_t>(s.subband);
        g.blockWidth = static_cast<std::uint32_t>(s.width);
        g.blockHeight = static_cast<std::uint32_t>(s.height);
        g.region = {0, s.width - 1, 0, s.height - 1};
        Quillmark::MG3SubblockDecoder decoder(g, kBands);
        decoder.run(s.lists, bases, 1, s.width);
    }
    return {true, seconds(Clock::now() - start), 0};
}

void report(const char* who, double t, double bytes, std::size_t coefficients) {
    std::printf("%-34s %8.3f s  %8.2f MB/s coded  %8.2f Mcoeff/s\n", who, t, bytes / t / 1e6,
                static_cast<double>(coefficients) / t / 1e6);
}

#ifdef PW_HAVE_OPENJPEG
struct Memory {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

OPJ_SIZE_T writeMemory(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* m = static_cast<Memory*>(user);
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    m->bytes.insert(m->bytes.end(), p, p + count);
    return count;
}

OPJ_SIZE_T readMemory(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* m = static_cast<Memory*>(user);
    const std::size_t left = m->bytes.size() - m->position;
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(count, left);
    std::memcpy(buffer, m->bytes.data() + m->position, n);
    m->position += n;
    return n;
}

OPJ_OFF_T skipMemory(OPJ_OFF_T count, void* user) {
    auto* m = static_cast<Memory*>(user);
    m->position = static_cast<std::size_t>(std::clamp<OPJ_OFF_T>(
        static_cast<OPJ_OFF_T>(m->position) + count, 0, static_cast<OPJ_OFF_T>(m->bytes.size())));
    return count;
}

OPJ_BOOL seekMemory(OPJ_OFF_T to, void* user) {
    auto* m = static_cast<Memory*>(user);
    if (to < 0 || static_cast<std::size_t>(to) > m->bytes.size())
        return OPJ_FALSE;
    m->position = static_cast<std::size_t>(to);
    return OPJ_TRUE;
}

opj_stream_t* memoryStream(Memory& m, bool input) {
    opj_stream_t* s = opj_stream_create(1 << 20, input ? OPJ_TRUE : OPJ_FALSE);
    opj_stream_set_user_data(s, &m, nullptr);
    opj_stream_set_user_data_length(s, m.bytes.size());
    if (input)
        opj_stream_set_read_function(s, readMemory);
    else
        opj_stream_set_write_function(s, writeMemory);
    opj_stream_set_skip_function(s, skipMemory);
    opj_stream_set_seek_function(s, seekMemory);
    return s;
}

bool encodeOpenJpeg(const Image& image, Memory& coded) {
    opj_image_cmptparm_t components[kBands] = {};
    for (auto& c : components) {
        c.dx = c.dy = 1;
        c.w = c.h = static_cast<OPJ_UINT32>(image.side);
        c.prec = 8;
        c.sgnd = 0;
    }
    opj_image_t* picture = opj_image_create(kBands, components, OPJ_CLRSPC_SRGB);
    picture->x1 = picture->y1 = static_cast<OPJ_UINT32>(image.side);
    for (int b = 0; b < kBands; ++b)
        std::copy(image.bands[b].begin(), image.bands[b].end(), picture->comps[b].data);
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.cblockw_init = kBlock;
    parameters.cblockh_init = kBlock;
    parameters.numresolution = kLevels + 1;
    parameters.irreversible = 0;
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_mct = 0; // three independent bands, as on our side
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
    opj_stream_t* stream = memoryStream(coded, false);
    const bool ok = opj_setup_encoder(codec, &parameters, picture) &&
                    opj_start_compress(codec, picture, stream) && opj_encode(codec, stream) &&
                    opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(picture);
    return ok;
}

// One one-thread decode of `coded`, whole or only its top-left sample, timed
// from its header to its end and checked against `image` (not ok when it
// fails or differs).
pwbench::ChildMeasure decodeOpenJpeg(Memory& coded, const Image& image, bool topLeftOnly) {
    coded.position = 0;
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_setup_decoder(codec, &parameters);
    opj_codec_set_threads(codec, 1);
    opj_stream_t* stream = memoryStream(coded, true);
    opj_image_t* picture = nullptr;
    const auto start = Clock::now();
    bool ok = opj_read_header(stream, codec, &picture) &&
              (!topLeftOnly || opj_set_decode_area(codec, picture, 0, 0, 1, 1)) &&
              opj_decode(codec, stream, picture) && opj_end_decompress(codec, stream);
    const double t = seconds(Clock::now() - start);
    const std::size_t samples = topLeftOnly ? 1 : image.samples();
    for (int b = 0; b < kBands && ok; ++b)
        ok = picture->comps[b].w * std::size_t{picture->comps[b].h} == samples &&
             std::equal(image.bands[b].begin(), image.bands[b].begin() + samples,
                        picture->comps[b].data, [](std::uint8_t a, OPJ_INT32 v) { return a == v; });
    opj_image_destroy(picture);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    return {ok, t, 0};
}

// Our decode taking turns with OpenJPEG's whole, top-left-sample and flat
// decodes; OpenJPEG's figures, the bounds on its non-tier-1 and tier-1 parts
// and the verdict as time ratios.
void benchBeside(const Image& scene, const std::vector<Subblock>& blocks, double tokenBytes) {
    Memory coded, flatCoded;
    const Image flat{scene.side, std::vector<std::vector<std::uint8_t>>(
                                     kBands, std::vector<std::uint8_t>(scene.samples(), 128))};
    if (!encodeOpenJpeg(scene, coded) || !encodeOpenJpeg(flat, flatCoded)) {
        std::printf("OpenJPEG: the lossless encoding failed\n");
        return;
    }
    const std::vector<pwbench::ChildMeasure> m =
        pwbench::medianMeasuresTakingTurns({[&] { return decodeSubblocks(blocks); },
                                            [&] { return decodeOpenJpeg(coded, scene, false); },
                                            [&] { return decodeOpenJpeg(coded, scene, true); },
                                            [&] { return decodeOpenJpeg(flatCoded, flat, false); }},
                                           kTurns);
    const std::size_t coefficients = scene.samples() * kBands;
    const double ours = m[0].seconds;
    report("ours: MG3 bit-plane decoding", ours, tokenBytes, coefficients);
    if (!m[1].ok || !m[2].ok || !m[3].ok) {
        std::printf("OpenJPEG: a lossless round trip failed\n");
        return;
    }
    const double whole = m[1].seconds, topLeft = m[2].seconds, flatWhole = m[3].seconds;
    report("OpenJPEG whole decode", whole, static_cast<double>(coded.bytes.size()), coefficients);
    const double rest = topLeft + flatWhole;
    std::printf("OpenJPEG non-tier-1 <= %.3f s: header + tier-2 (top-left sample) %.3f s"
                " + wavelet, shift, output (flat image, %zu bytes) %.3f s\n",
                rest, topLeft, flatCoded.bytes.size(), flatWhole);
    const double tier1 = whole - rest;
    if (tier1 > 0)
        std::printf("OpenJPEG tier-1 >= %.3f s (<= %.2f Mcoeff/s)\n", tier1,
                    static_cast<double>(coefficients) / tier1 / 1e6);
    else
        std::printf("OpenJPEG tier-1: no bound (the non-tier-1 bound exceeds the whole decode)\n");
    std::printf("verdict, %s:\n", pwbench::kRatioDirection);
    if (tier1 > 0)
        pwbench::printTimeRatio("OpenJPEG tier-1", ours, tier1,
                                "OpenJPEG's figure is a bound: its tier-1 at its fastest");
    pwbench::printTimeRatio("OpenJPEG whole decode", ours, whole,
                            "OpenJPEG's whole decode includes tier-2, wavelet and output; ours is "
                            "the bit-plane decoding alone");
}
#endif

// The image side from the first argument: 32 (five levels of 64 x 64 blocks
// need that much) up to 16384; 0 when it is not such a number.
int parseSide(const char* text) {
    int side = 0;
    const char* end = text + std::strlen(text);
    const auto [last, error] = std::from_chars(text, end, side);
    return error == std::errc{} && last == end && side >= 32 && side <= 16384 ? side : 0;
}

} // namespace

int main(int argc, char** argv) {
    const int side = argc > 1 ? parseSide(argv[1]) : kDefaultSide;
    if (argc > 2 || side == 0) {
        std::fprintf(stderr, "usage: mg3_plane_bench [side 32..16384, default %d]\n", kDefaultSide);
        return 2;
    }
    std::printf("%d x %d RGB, lossless, %d levels, 64 x 64 blocks, one thread, median of %d "
                "turns\n",
                side, side, kLevels, kTurns);
    const Image scene = makeScene(side);
    std::uint64_t tokenBytes = 0;
    const std::vector<Subblock> blocks = codeSubblocks(scene, tokenBytes);
#ifdef PW_HAVE_OPENJPEG
    benchBeside(scene, blocks, static_cast<double>(tokenBytes));
#else
    const std::vector<pwbench::ChildMeasure> m =
        pwbench::medianMeasuresTakingTurns({[&] { return decodeSubblocks(blocks); }}, kTurns);
    report("ours: MG3 bit-plane decoding", m[0].seconds, static_cast<double>(tokenBytes),
           scene.samples() * kBands);
    std::printf("OpenJPEG: not installed (libopenjp2-7-dev)\n");
#endif
    return 0;
}
