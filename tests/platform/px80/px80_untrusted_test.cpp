/*
 * Feeds the TIFF reader malformed input: hand-built headers with huge or lying sizes and strip
 * counts, randomly spoiled compressed files, and short byte runs behind format signatures. Each
 * must be refused at open or fail on read or write without crashing, and must leave no output
 * file.
 */
#include "px80_test_support.h"
#include "tiff_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// A little-endian classic TIFF with one IFD of the given (tag, type, value)
// entries, each value in the entry itself, followed by `data`.
std::string handMadeTiff(const std::vector<std::array<uint32_t, 3>>& entries,
                         const std::string& data) {
    std::string out("II*\0", 4);
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    // The first IFD starts at offset 8, right after the header; each entry is 12 bytes with a
    // count of 1, and a 4-byte zero ends the IFD chain. A short value fits its 4-byte field
    // because little-endian order puts it in the first two bytes.
    put(8, 4);
    put(uint32_t(entries.size()), 2);
    for (const auto& [tag, type, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(1, 4);
        put(value, 4);
    }
    put(0, 4);
    return out + data;
}

constexpr uint32_t kShort = 3, kLong = 4;

TEST(UntrustedTiff, HugeAndLyingHeadersFailCleanly) {
    TempFolder dir;
    PxSession session(dir.path());
    // Data offset: 8 header bytes, 2 for the entry count, 9 entries of 12 bytes and the 4-byte
    // next-IFD offset, 122 in all; it must track the nine entries below.
    const uint32_t dataAt = 8 + 2 + 12 * 9 + 4;
    const struct {
        const char* name;
        uint32_t width, height, spp, stripBytes;
    } cases[] = {
        {"dimensions near 2^31, RGB", 0x7FFFFFFF, 0x7FFFFFFF, 3, 16},
        {"width beyond int32", 0xFFFFFFFF, 2, 1, 16},
        {"strip bytes beyond the file", 100, 100, 1, 10000},
        {"short data, honest count", 100, 100, 1, 16},
    };
    for (const auto& c : cases) {
        const std::string path = dir.path("h.tif");
        // Each file holds 16 data bytes, whatever the width, height and strip byte count claim;
        // rows per strip equal the height, so there is one strip.
        writeFileBytes(path, handMadeTiff({{256, kLong, c.width},
                                           {257, kLong, c.height},
                                           {258, kShort, 8},
                                           {259, kShort, 1},
                                           {262, kShort, c.spp == 3 ? 2u : 1u},
                                           {273, kLong, dataAt},
                                           {277, kShort, c.spp},
                                           {278, kLong, c.height},
                                           {279, kLong, c.stripBytes}},
                                          std::string(16, '\x7f')));
        PxFileDesc file(path.c_str(), nullptr, 0);
        if (!file.isValid())
            continue; // refused at open: fine
        // A file that opens anyway must fail to write and give no PxImg filter; the folder keeps
        // only h.tif.
        PxFileDesc out(dir.path("o.tif").c_str(), "TIFF", 1);
        EXPECT_EQ(out.write(file.getFilter(pxSizeFull), 0), 0) << c.name;
        PxImg image(path.c_str(), pxSizeAny);
        EXPECT_TRUE(image.getFilter(pxSizeFull, pxOffsetOrigin).isNull()) << c.name;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"h.tif"});
}

// Damaged compressed files: every read ends in pixels or a clean failure.
TEST(UntrustedTiff, CorruptedCompressedDataNeverCrashes) {
    TempFolder dir;
    PxSession session(dir.path());
    for (uint16_t compression :
         {COMPRESSION_CCITTFAX4, COMPRESSION_PACKBITS, COMPRESSION_ADOBE_DEFLATE}) {
        TiffSpec s;
        s.width = 130;
        s.height = 70;
        s.bitsPerSample = compression == COMPRESSION_CCITTFAX4 ? 1 : 8;
        s.compression = compression;
        s.rowsPerStrip = 20;
        ASSERT_TRUE(writeTestTiff(dir.path("ok.tif"), s, patternRows(s, 8)));
        const std::string good = readFileBytes(dir.path("ok.tif"));
        // A fixed seed makes each run spoil the same bytes: six bytes a round take values from the
        // state's top byte at offsets drawn from its middle bits.
        uint32_t state = 99;
        for (int round = 0; round < 40; ++round) {
            std::string bad = good;
            for (int k = 0; k < 6; ++k) {
                state = state * 1103515245u + 12345u;
                bad[(state >> 8) % bad.size()] = char(state >> 24);
            }
            // Rounds 0, 5, ..., 35 also cut the file to half its size plus the round number.
            if (round % 5 == 0)
                bad.resize(bad.size() / 2 + round);
            writeFileBytes(dir.path("bad.tif"), bad);
            PxFileDesc file(dir.path("bad.tif").c_str(), nullptr, 0);
            // There is no assertion: the test passes when every open and read returns.
            if (file.isValid())
                readAllRows(file.getFilter(pxSizeFull)); // pixels or nothing
        }
    }
}

TEST(UntrustedTiff, GarbageBehindAMagicNumber) {
    TempFolder dir;
    PxSession session(dir.path());
    for (const std::string& bytes :
         {std::string("II*\0", 4), std::string("II*\0\xff\xff\xff\x7f", 8),
          std::string("MM\0*\0\0\0\x08\0\0", 10), std::string("\x89PNG\r\n\x1a\n", 8),
          std::string("\xff\xd8\xff\xe0", 4), std::string("BM", 2)}) {
        // None of these few bytes may open as a valid file.
        writeFileBytes(dir.path("g.bin"), bytes);
        EXPECT_FALSE(PxFileDesc(dir.path("g.bin").c_str(), nullptr, 0).isValid());
    }
}

} // namespace
