// Plane-set packets: token headers, the scan into the directory, the plane
// store, and whole sub-blocks decoded from a stream.
#include "mg3_plane_status.h"
#include "mg3_subblock_decoder.h"
#include "mg3_token_header.h"
#include "mg3_token_input.h"
#include "planeset_fixture.h"
#include "planeset_writer.h"
#include "subblock_order.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::OpenedPlaneset;
using mg3test::PlacedToken;
using mg3test::PlanesetOptions;
using mg3test::PlaneTokenSpec;

// Copies the six given fields into an ImageDescription; any other fields keep their defaults. The
// arguments run width, height, levels, bands, planes, blockSize, so description(64, 64, 1, 1, 8,
// 16) is a 64×64 image with one level, one band, eight planes and 16-wide blocks.
mg3test::ImageDescription description(std::uint32_t width, std::uint32_t height,
                                      std::uint8_t levels, std::uint16_t bands, std::uint8_t planes,
                                      std::uint16_t blockSize) {
    mg3test::ImageDescription d;
    d.width = width;
    d.height = height;
    d.levels = levels;
    d.bands = bands;
    d.planeCount = planes;
    d.blockSize = blockSize;
    return d;
}

using Address =
    std::tuple<unsigned, std::uint32_t, unsigned, unsigned>; // subband, block, band, plane

// Places tokens given by address at their stream positions for an ordering.
struct TokenLayout {
    // The image whose sub-blocks define the stream slots. If a token's (subband, block) is missing
    // from the chosen ordering, placed() throws from position.at.
    mg3test::ImageDescription image;
    // Keyed by (subband, block, band, plane), so each address holds at most one token; assigning
    // the same address twice keeps the later token.
    std::map<Address, PlaneTokenSpec> tokens;

    // Counts every plane slot the stream has: the blocks of all subbands, each holding bands ×
    // planeCount slots. With 2 bands and 10 planes, every sub-block adds 20 slots, whether or not
    // it has tokens.
    std::uint64_t total() const {
        std::uint64_t blocks = 0;
        for (const auto& s :
             mg3test::subbandSizes(image.width, image.height, image.levels, image.blockSize))
            blocks += std::uint64_t{s.blocksWide} * s.blocksHigh;
        return blocks * image.bands * image.planeCount;
    }
    // Turns each address into a slot index: the sub-block's rank in the ordering times bands ×
    // planeCount, plus band × planeCount, plus plane. With 2 bands and 10 planes, a sub-block
    // ranked 3 puts band 1, plane 4 at 3·20 + 10 + 4 = 74. Inside a sub-block the planes of one
    // band are adjacent, and the bands follow one another.
    std::vector<PlacedToken> placed(int ordering) const {
        const auto order = mg3test::subblockOrder(ordering, image.width, image.height, image.levels,
                                                  image.blockSize);
        std::map<std::pair<unsigned, std::uint32_t>, std::uint64_t> position;
        // Inverts the ordering: position maps each (subband, block) to its rank in the stream.
        for (std::size_t i = 0; i < order.size(); ++i)
            position[order[i]] = i;
        std::vector<PlacedToken> out;
        const std::uint64_t perBlock = std::uint64_t{image.bands} * image.planeCount;
        for (const auto& [a, token] : tokens) {
            const auto& [s, block, band, plane] = a;
            out.emplace_back(position.at({s, block}) * perBlock + band * image.planeCount + plane,
                             token);
        }
        // The map iterates in address order, not stream order, so the pairs are sorted by slot
        // index before they go to the writer.
        std::sort(out.begin(), out.end(),
                  [](const PlacedToken& x, const PlacedToken& y) { return x.first < y.first; });
        return out;
    }
    // Writes a plane-set stream for the given options, with the tokens placed for options.ordering
    // and total() as the slot count.
    Bytes stream(const PlanesetOptions& options) const {
        return mg3test::planesetStream(image, options, placed(options.ordering), total());
    }
};

// Builds a fixed 130×70 image with 2 levels, 2 bands, 10 planes and 16-wide blocks, filled from
// the generator, so the same seed always yields the same layout. About one sub-block in four gets
// no tokens. Each band of the rest gets planes from a random first to a random last, with about
// one plane in six dropped inside that range, so gaps between present planes occur.
TokenLayout randomLayout(std::mt19937& random) {
    TokenLayout layout;
    layout.image = description(130, 70, 2, 2, 10, 16);
    const auto sizes = mg3test::subbandSizes(130, 70, 2, 16);
    for (unsigned s = 0; s < sizes.size(); ++s)
        for (std::uint32_t b = 0; b < sizes[s].blocksWide * sizes[s].blocksHigh; ++b) {
            if (random() % 4 == 0)
                continue; // a sub-block without tokens
            for (unsigned band = 0; band < 2; ++band) {
                const unsigned first = random() % 10;
                // first is at most 9, so 10 - first is never zero and last stays within first ..
                // 9.
                const unsigned last = first + random() % (10 - first);
                for (unsigned p = first; p <= last; ++p) {
                    if (random() % 6 == 0)
                        continue;
                    PlaneTokenSpec t;
                    // About a third of the tokens are raw; data has 0 to 19 random bytes, so empty
                    // tokens occur too.
                    t.raw = random() % 3 == 0;
                    t.data.resize(random() % 20);
                    for (auto& byte : t.data)
                        byte = static_cast<std::uint8_t>(random());
                    t.wideValue = static_cast<std::uint16_t>(random());
                    t.value = static_cast<std::uint32_t>(random());
                    layout.tokens[{s, b, band, p}] = t;
                }
            }
        }
    return layout;
}

// Mask for a value field width bytes wide. Widths of 4 or more keep all 32 bits; smaller ones keep
// the low 8 × width bits, so 1 gives 0xFF, 2 gives 0xFFFF and 0 gives 0. Testing width >= 4 first
// keeps the shift below 32.
std::uint32_t valueMask(unsigned width) {
    return width >= 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

// Writes one random layout in 24 combinations of kind (0, 2), ordering (1, 2, 5), short or long
// headers and header size. Each must scan without error and yield every token with its fields. The
// running variant counter cycles wide tokens, value width and the longest run, so those vary
// across the combinations instead of multiplying them.
TEST(MG3Planeset, EveryKindOrderingAndHeaderFormFindsTheSameTokens) {
    std::mt19937 random(3);
    const TokenLayout layout = randomLayout(random);
    const auto sizes = mg3test::subbandSizes(130, 70, 2, 16);
    // Sub-blocks holding at least one token; the directory must have exactly this many entries, so
    // sub-blocks without tokens get none.
    std::set<std::pair<unsigned, std::uint32_t>> withTokens;
    for (const auto& [a, t] : layout.tokens)
        withTokens.insert({std::get<0>(a), std::get<1>(a)});
    int variant = 0;
    for (std::uint8_t kind : {0, 2})
        for (std::uint8_t ordering : {1, 2, 5})
            for (bool longHeaders : {false, true})
                for (unsigned headerBytes : {1u, longHeaders ? 8u : 4u}) {
                    PlanesetOptions options;
                    options.kind = kind;
                    options.ordering = ordering;
                    options.longHeaders = longHeaders;
                    // 1 byte is tried with both header forms; the second size is 4 bytes for short
                    // headers and 8 for long ones.
                    options.headerBytes = headerBytes;
                    options.wideTokens = variant % 2 == 0;
                    options.valueWidth = std::vector<unsigned>{0, 1, 2, 4}[variant % 4];
                    // Every third variant sets longestRun to 5, the others to all bits set.
                    options.longestRun = variant % 3 == 0 ? 5 : ~std::uint64_t{0};
                    ++variant;
                    SCOPED_TRACE(testing::Message()
                                 << "kind " << int{kind} << " ordering " << int{ordering}
                                 << (longHeaders ? " long" : " short") << " headers of "
                                 << headerBytes << " bytes");
                    OpenedPlaneset opened(layout.stream(options));
                    ASSERT_EQ(opened.openStatus, 0);
                    ASSERT_EQ(opened.scanStatus, 0);
                    EXPECT_EQ(opened.directory->entryCount(), withTokens.size());
                    auto& store = opened.store();
                    // Every address of the image is asked for, absent ones included. fetchToken
                    // must return 0 for each, and present() must match whether the layout holds
                    // that address.
                    for (unsigned s = 0; s < sizes.size(); ++s)
                        for (std::uint32_t b = 0; b < sizes[s].blocksWide * sizes[s].blocksHigh;
                             ++b)
                            for (unsigned band = 0; band < 2; ++band)
                                for (unsigned p = 0; p < 10; ++p) {
                                    MG3PlaneToken token;
                                    // MG3PlaneAddress takes block, band, subband, plane in that
                                    // order, unlike the Address tuple used for the layout.
                                    const MG3PlaneAddress address{
                                        b, static_cast<std::uint16_t>(band),
                                        static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(p)};
                                    ASSERT_EQ(store.fetchToken(address, token), 0);
                                    auto it = layout.tokens.find({s, b, band, p});
                                    ASSERT_EQ(token.present(), it != layout.tokens.end())
                                        << s << "/" << b << "/" << band << "/" << p;
                                    if (!token.present())
                                        continue;
                                    const PlaneTokenSpec& want = it->second;
                                    EXPECT_EQ(token.raw(), want.raw);
                                    EXPECT_EQ(Bytes(token.data, token.data + token.length),
                                              want.data);
                                    // The wide value survives only when the stream carries wide
                                    // tokens; otherwise it reads as 0.
                                    EXPECT_EQ(token.wideValue,
                                              options.wideTokens ? want.wideValue : 0);
                                    // Multiplication binds tighter than &, so this is value &
                                    // (mask × (width != 0)). With valueWidth 1, a value of
                                    // 0x12345678 is expected back as 0x78; with valueWidth 0, as
                                    // 0.
                                    EXPECT_EQ(token.value,
                                              want.value & valueMask(options.valueWidth) *
                                                               (options.valueWidth != 0));
                                }
                }
}

// Uses a 64×64 image with one level, one band and eight planes, whose only tokens are planes 5 and
// 6 of block 1 in subband 3. Stream reads are counted to show which requests the directory answers
// alone. The closing loop gives addresses with one field out of range, such as band 1 of a single
// band or plane 8 of eight, and each must give notFound.
TEST(MG3Planeset, RequestsAnsweredWithoutReadingWhereNothingIsStored) {
    TokenLayout layout;
    layout.image = description(64, 64, 1, 1, 8, 16);
    layout.tokens[{3, 1, 0, 5}] = PlaneTokenSpec{false, {1, 2, 3}};
    layout.tokens[{3, 1, 0, 6}] = PlaneTokenSpec{true, {4}};
    OpenedPlaneset opened(layout.stream({}));
    ASSERT_EQ(opened.scanStatus, 0);
    // Both tokens share one sub-block, so the directory has one entry.
    EXPECT_EQ(opened.directory->entryCount(), 1u);
    auto& store = opened.store();
    MG3PlaneToken token;
    bool present = true;
    // A sub-block without tokens, and planes before the first present one.
    ASSERT_EQ(store.hasToken({0, 0, 3, 6}, present), 0);
    EXPECT_FALSE(present);
    ASSERT_EQ(store.fetchToken({1, 0, 3, 4}, token), 0);
    EXPECT_FALSE(token.present());
    // Neither request touched the stream: the directory alone answers for an empty sub-block and
    // for a plane before the sub-block's first present one.
    EXPECT_EQ(opened.stream.readCalls(), 0u);
    // The sub-block is read once for all its planes.
    ASSERT_EQ(store.fetchToken({1, 0, 3, 5}, token), 0);
    EXPECT_TRUE(token.present());
    // The reads taken by the first fetch in the sub-block; planes 6 and 7 must add none.
    const std::size_t reads = opened.stream.readCalls();
    ASSERT_EQ(store.fetchToken({1, 0, 3, 6}, token), 0);
    EXPECT_TRUE(token.raw());
    ASSERT_EQ(store.fetchToken({1, 0, 3, 7}, token), 0);
    EXPECT_FALSE(token.present());
    EXPECT_EQ(opened.stream.readCalls(), reads);
    // Invalid addresses.
    for (const MG3PlaneAddress& bad : {MG3PlaneAddress{0, 1, 0, 0}, MG3PlaneAddress{0, 0, 5, 0},
                                       MG3PlaneAddress{0, 0, 0, 8}, MG3PlaneAddress{4, 0, 1, 0}})
        EXPECT_EQ(store.fetchToken(bad, token), MG3Status::notFound);
}

// Each case gives the bytes, the header form, the status readTokenHeader must return and, on
// success, the expected present and raw flags, value and number of bytes taken. Only successful
// cases have their fields checked.
TEST(MG3TokenHeader, ShortAndLongForms) {
    const struct {
        Bytes bytes;
        bool longForm;
        int status;
        bool present, raw;
        std::uint64_t value;
        unsigned size;
    } cases[] = {
        {{0x85}, false, 0, true, false, 5, 1},
        {{0xC0}, false, 0, true, true, 0, 1},
        {{0x03}, false, 0, false, false, 3, 1},
        {{0xA1, 0x02}, false, 0, true, false, 1 | 2 << 5, 2},
        {{0xA1, 0x82, 0x03}, false, 0, true, false, 1 | 2 << 5 | 3 << 12, 3},
        {{0x3F, 0xFF, 0xFF, 0xFF}, false, 0, false, false, (1u << 27) - 1, 4},
        {{0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         true,
         0,
         true,
         false,
         (std::uint64_t{1} << 54) - 1,
         8},
        {{0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, true, 0, true, false, 0, 8},
        {{0xA0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, true, 2001, false, false, 0, 0},
        {{0x00}, false, 2001, false, false, 0, 0}, // absent run of 0
        {{0x41}, true, 2001, false, false, 0, 0},  // absent run with the raw bit
        {{0xA1}, false, 2001, false, false, 0, 0}, // continuation, then the end
        {{}, false, 2001, false, false, 0, 0},
    };
    for (const auto& c : cases) {
        mg3test::TestByteStream stream(c.bytes);
        // The input is limited to the case's byte count, so a header that runs past its bytes, or
        // the empty case, must end in the failure status.
        MG3TokenInput input(stream, c.bytes.size());
        MG3TokenHeader header;
        const int status = readTokenHeader(input, c.longForm, header);
        ASSERT_EQ(status, c.status) << testing::PrintToString(c.bytes);
        if (status != 0)
            continue;
        EXPECT_EQ(header.present, c.present);
        EXPECT_EQ(header.raw, c.raw);
        EXPECT_EQ(header.value, c.value);
        EXPECT_EQ(header.size, c.size);
        // The test writer produces the same bytes for the minimal form.
        const Bytes written = mg3test::tokenHeader(c.present, c.raw, c.value, c.longForm);
        // Cases written longer than needed decode to the same fields as a shorter form, so the
        // writer's output is compared only where its length matches the case.
        if (written.size() == c.bytes.size()) {
            EXPECT_EQ(written, c.bytes);
        }
    }
}

// Uses a 60000×50000 image with 5 levels, 1 band, 16 planes and 64-wide blocks. For each ordering
// it scans two streams: one whose only token sits in the last slot, and one with no tokens over
// 2^54 - 1 slots. The time limit holds only if a run is skipped as a whole, not slot by slot.
TEST(MG3Planeset, AbsentRunsOfAnyLengthAreSkippedAtOnce) {
    // A large image whose single token is the very last one, preceded by
    // one run over everything else; then a run far beyond the end.
    TokenLayout layout;
    layout.image = description(60000, 50000, 5, 1, 16, 64);
    const auto sizes = mg3test::subbandSizes(60000, 50000, 5, 64);
    for (std::uint8_t ordering : {1, 2, 5}) {
        PlanesetOptions options;
        options.ordering = ordering;
        options.longHeaders = true;
        const std::uint64_t total = layout.total();
        // start is taken before both scans of an ordering, so the five-second bound covers the
        // pair.
        const auto start = std::chrono::steady_clock::now();
        OpenedPlaneset opened(mg3test::planesetStream(
            layout.image, options, {{total - 1, PlaneTokenSpec{false, {9}}}}, total));
        ASSERT_EQ(opened.scanStatus, 0) << int{ordering};
        EXPECT_EQ(opened.directory->entryCount(), 1u);
        // One run of the longest length the headers can hold.
        OpenedPlaneset beyond(
            mg3test::planesetStream(layout.image, options, {}, (std::uint64_t{1} << 54) - 1));
        ASSERT_EQ(beyond.scanStatus, 0);
        EXPECT_EQ(beyond.directory->entryCount(), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// A stream of a small image with two tokens, built packet by packet so
// that tests can damage the plane-set body in place.
struct SmallStream {
    // The whole stream; planeset holds where the plane-set packet and its body lie in it.
    Bytes bytes;
    mg3test::PacketPlacement planeset;
};

// Builds a type 1 header packet for the image, then the plane-set packet holding two tokens. If
// asked, it adds a 64-byte type 0 packet after them, so a damaged token can run on into a
// following packet.
SmallStream smallStream(const PlanesetOptions& options,
                        mg3test::ImageDescription image = description(32, 32, 1, 1, 4, 16),
                        bool trailingPacket = false) {
    TokenLayout layout;
    layout.image = image;
    // With no bands or no planes, the two token addresses would lie outside the image, so such
    // images get an empty layout.
    if (image.bands != 0 && image.planeCount != 0) {
        layout.tokens[{0, 0, 0, 1}] = PlaneTokenSpec{false, {1, 2, 3, 4, 5, 6}};
        layout.tokens[{2, 0, 0, 2}] = PlaneTokenSpec{false, {7, 8}};
    }
    mg3test::PacketHeaderLayout headerLayout;
    headerLayout.type = 1;
    const auto planesetLayout = mg3test::planesetHeaderLayout(options);
    mg3test::Mg3StreamBuilder builder;
    builder.packet(headerLayout, mg3test::headerPacketBody(image));
    builder.packet(
        planesetLayout,
        mg3test::planesetPacketBody(options, mg3test::encodePacketHeader(planesetLayout, 0).size(),
                                    layout.placed(options.ordering), layout.total()));
    if (trailingPacket) {
        mg3test::PacketHeaderLayout blob;
        blob.type = 0;
        builder.packet(blob, Bytes(64, 0x33));
    }
    // The plane-set packet is the second one added, hence placement 1.
    return {builder.bytes(), builder.placements()[1]};
}

// The offset just past the plane-set body, passed to the reader as the packet end.
std::uint64_t packetEnd(const SmallStream& s) {
    return s.planeset.bodyStart + s.planeset.bodyLength;
}

TEST(MG3Planeset, MalformedPacketsGiveStatuses) {
    // Each options set isolates one condition. inline0 is the default layout with room to patch,
    // apart switches to kind 2, and ordering 3 and kind 1 are values the reader must turn away.
    PlanesetOptions inline0;
    inline0.headerBytes = 4; // room to patch token lengths in place
    PlanesetOptions apart = inline0;
    apart.kind = 2;
    PlanesetOptions badOrdering;
    badOrdering.ordering = 3;
    PlanesetOptions badKind;
    badKind.kind = 1;

    const SmallStream good = smallStream(inline0);
    // Patch points are fixed offsets into each body: firstHeader for the inline layout and
    // offsetField for kind 2, ten bytes in.
    const std::size_t firstHeader = good.planeset.bodyStart + 10;
    // Takes the stream by value, so each case gets its own copy and good stays intact. The new
    // bytes overwrite the old ones in place, leaving the length unchanged.
    auto patched = [](SmallStream s, std::size_t at, const Bytes& with) {
        std::copy(with.begin(), with.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return s;
    };
    const SmallStream goodApart = smallStream(apart);
    const std::size_t offsetField = goodApart.planeset.bodyStart + 10;
    const SmallStream followed = smallStream(inline0, description(32, 32, 1, 1, 4, 16), true);

    const struct {
        const char* what;
        SmallStream stream;
        // Only the case with a trailing packet passes packetEnd to the reader; every other case
        // passes kEndUnknown.
        bool bounded; // tell the reader where the packet ends
        int status;
    } cases[] = {
        {"intact", good, true, 0},
        {"ordering 3", smallStream(badOrdering), false, MG3Status::notFound},
        {"kind 1", smallStream(badKind), false, MG3Status::unsupportedValue},
        {"no bands", smallStream(inline0, description(32, 32, 1, 0, 4, 16)), false,
         MG3Status::unsupportedValue},
        {"no planes", smallStream(inline0, description(32, 32, 1, 1, 0, 16)), false,
         MG3Status::unsupportedValue},
        {"absent run of 0", patched(good, firstHeader, {0x20, 0x80, 0x80, 0x00}), false,
         MG3Status::readFailure},
        {"absent run marked raw", patched(good, firstHeader, {0x61, 0x80, 0x80, 0x00}), false,
         MG3Status::readFailure},
        {"token longer than the stream", patched(good, firstHeader, {0xBF, 0xFF, 0xFF, 0xFF}),
         false, MG3Status::readFailure},
        {"token running into the next packet",
         patched(followed, firstHeader, {0xA0, 0x82, 0x80, 0x00}), true, MG3Status::readFailure},
        {"data offset beyond the packet", patched(goodApart, offsetField, {0x7F, 0xFF, 0xFF, 0xFF}),
         false, MG3Status::readFailure},
        {"data offset before the contents", patched(goodApart, offsetField, {0, 0, 0, 3}), false,
         MG3Status::readFailure},
    };
    // Every case must open; the damage shows only in the scan status.
    for (const auto& c : cases) {
        OpenedPlaneset opened(c.stream.bytes,
                              c.bounded ? packetEnd(c.stream) : MG3PlanesetReader::kEndUnknown);
        ASSERT_EQ(opened.openStatus, 0) << c.what;
        EXPECT_EQ(opened.scanStatus, c.status) << c.what;
    }
    // Cut anywhere, the stream never scans into a crash.
    for (std::size_t keep = good.planeset.bodyStart; keep < good.bytes.size(); ++keep) {
        // Cuts the stream at every length from the start of the plane-set body to one byte short
        // of the whole. Whenever opening still succeeds, the scan must report an error rather than
        // 0.
        Bytes cut(good.bytes.begin(), good.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
        OpenedPlaneset opened(cut);
        if (opened.openStatus == 0) {
            EXPECT_NE(opened.scanStatus, 0) << "cut at " << keep;
        }
    }
}

// Scans, fetches every token and decodes every sub-block of a stream.
void decodeEverything(OpenedPlaneset& opened) {
    // Works through every subband and block and gathers each sub-block's tokens from the store,
    // skipping sub-blocks whose gathering fails. The rest are decoded into a buffer that holds the
    // bands one after another, with a sample step of 1 and a row stride of blockWidth. Results are
    // dropped, because only finishing matters.
    if (opened.openStatus != 0 || opened.scanStatus != 0)
        return;
    auto& store = opened.store();
    const MG3ImageInfo& info = *opened.info;
    for (unsigned s = 0; s < info.subbandCount(); ++s)
        for (std::uint32_t b = 0; b < info.subband(s).blocksWide * info.subband(s).blocksHigh;
             ++b) {
            const MG3SubblockGeometry g = makeSubblockGeometry(info, s, b);
            MG3SubblockDecoder decoder(g, info.bands());
            std::vector<MG3PlaneTokenList> lists;
            if (decoder.gatherTokens(store, lists) != 0)
                continue;
            std::vector<std::int32_t> out(std::size_t{g.blockWidth} * g.blockHeight * info.bands());
            std::vector<std::int32_t*> bases;
            for (unsigned band = 0; band < info.bands(); ++band)
                bases.push_back(out.data() + std::size_t{band} * g.blockWidth * g.blockHeight);
            decoder.run(lists, bases.data(), 1, g.blockWidth);
        }
}

// Each of 60 trials writes the random layout with kind, ordering and header form cycled by trial
// number. It overwrites 1 to 6 bytes chosen from the last two thirds of the stream, then runs the
// scan, the store and the decoder over it. Nothing is asserted: the test passes if every step
// returns.
TEST(MG3Planeset, DamagedBytesNeverCrashTheScanTheStoreOrTheDecoder) {
    std::mt19937 random(11);
    const TokenLayout layout = randomLayout(random);
    for (int trial = 0; trial < 60; ++trial) {
        PlanesetOptions options;
        options.kind = trial % 2 ? 2 : 0;
        options.ordering = std::vector<std::uint8_t>{1, 2, 5}[trial % 3];
        options.longHeaders = trial % 4 < 2;
        Bytes bytes = layout.stream(options);
        // Damage falls only from here on, leaving the first third of the stream untouched.
        const std::size_t from = bytes.size() / 3;
        for (int hits = 1 + static_cast<int>(random() % 6); hits > 0; --hits)
            bytes[from + random() % (bytes.size() - from)] = static_cast<std::uint8_t>(random());
        OpenedPlaneset opened(bytes);
        decodeEverything(opened);
    }
}

// Describes the image twice, once for the writer and once as an MG3ImageInfo, with the same
// fields. Random coefficients are encoded down to plane 19, the last plane, and each decoded
// sample is checked against reconstructed(value, 19, position).
TEST(MG3Planeset, SubblocksDecodeFromTheStreamThroughTheStore) {
    // 20 planes: the last plane of the image (19) is present and decoded,
    // the rest reconstructed.
    TokenLayout layout;
    layout.image = description(96, 80, 1, 2, 20, 32);
    MG3ImageInfo::Fields f;
    f.width = 96;
    f.height = 80;
    f.levels = 1;
    f.bands = 2;
    f.blockSize = 32;
    f.planeCount = 20;
    const MG3ImageInfo info(f);
    std::mt19937 random(12);
    std::map<std::pair<unsigned, std::uint32_t>, std::vector<std::vector<std::int32_t>>> values;
    for (unsigned s = 0; s < info.subbandCount(); ++s)
        for (std::uint32_t b = 0; b < info.subband(s).blocksWide * info.subband(s).blocksHigh;
             ++b) {
            const MG3SubblockGeometry g = makeSubblockGeometry(info, s, b);
            const int w = static_cast<int>(g.blockWidth), h = static_cast<int>(g.blockHeight);
            for (unsigned band = 0; band < 2; ++band) {
                // Values lie in -2^21 .. 2^21 - 1; every band whose (s + b + band) is a multiple
                // of 5 is zeroed instead.
                std::vector<std::int32_t> v(w * h);
                for (auto& x : v)
                    x = static_cast<std::int32_t>(random() % (1 << 22)) - (1 << 21);
                if ((s + b + band) % 5 == 0)
                    std::fill(v.begin(), v.end(), 0); // a band without tokens
                values[{s, b}].push_back(v);
                const unsigned first = mg3test::firstPlaneOf(v);
                // first == 0 marks an all-zero band, which has no tokens. A first plane after 19
                // lies past the last coded plane, so that band has none either.
                if (first == 0 || first > 19)
                    continue;
                // Odd blocks pass a nonzero raw mask to encodeBand and even blocks pass 0, so both
                // kinds of token reach the decoder.
                const auto tokens = mg3test::encodeBand(v, w, h, s, {0, w - 1, 0, h - 1}, first, 19,
                                                        (b % 2) ? 0x000C0000u : 0u);
                for (unsigned p = first; p <= 19; ++p)
                    layout.tokens[{s, b, band, p}] = *tokens[p];
            }
        }
    PlanesetOptions options;
    options.ordering = 1;
    options.kind = 2;
    OpenedPlaneset opened(layout.stream(options));
    ASSERT_EQ(opened.scanStatus, 0);
    auto& store = opened.store();
    for (const auto& [where, bands] : values) {
        const MG3SubblockGeometry g = makeSubblockGeometry(info, where.first, where.second);
        MG3SubblockDecoder decoder(g, 2);
        std::vector<MG3PlaneTokenList> lists;
        ASSERT_EQ(decoder.gatherTokens(store, lists), 0);
        const std::size_t area = std::size_t{g.blockWidth} * g.blockHeight;
        // Filled with 77 beforehand, so any sample the decoder leaves unwritten fails the
        // comparison.
        std::vector<std::int32_t> out(2 * area, 77);
        // Band 1 starts one area after band 0: the bands lie one after another, each with a sample
        // step of 1 and a row stride of blockWidth.
        std::int32_t* bases[] = {out.data(), out.data() + area};
        decoder.run(lists, bases, 1, g.blockWidth);
        for (unsigned band = 0; band < 2; ++band)
            for (std::size_t q = 0; q < area; ++q)
                ASSERT_EQ(out[band * area + q], mg3test::reconstructed(bands[band][q], 19, q))
                    << "subband " << where.first << " block " << where.second << " band " << band
                    << " position " << q;
    }
}

} // namespace
