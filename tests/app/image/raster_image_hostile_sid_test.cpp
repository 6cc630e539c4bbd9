// Damaged and crafted MrSID files opened and read as the program does: the
// raster image object opens them through the real MrSID reader module, then
// bands of rows are read at the bottom, the middle and the top, at full size
// and at an eighth of the width. Each ends cleanly: refused at the open (the
// program's "Unable to open file" path), or rows read, or a read refused,
// with what the program holds bounded whatever the file claims. Every
// operator new of this program is counted.

#include "allocation_counter.h"
#include "image_test_support.h"
#include "mg2_hostile_files.h"
#include "mg3_hostile_files.h"
#include "raster_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Rows of one band: within one row of the module's tiles at full size, and
// at an eighth (served from a coarser level when the file has one).
constexpr int32_t kBandRows = 16;

enum class Opens { No, Yes };

struct BandReads {
    int attempted = 0; // bands whose rows fit a band buffer
    int read = 0;      // of those, read whole
};

// Reads a band of rows at the bottom, the middle and the top of the filter,
// as many rows as a band buffer holds (none when not even one row fits: the
// program's writers refuse such rows before reading).
BandReads readBands(const Pxf& filter) {
    BandReads reads;
    if (filter.isNull())
        return reads;
    const uint64_t rowBytes = filter.format().rowBytes();
    const int32_t height = filter.format().size.height;
    const int32_t rows = std::min(pxBandRows(rowBytes, kBandRows), height);
    if (rows == 0)
        return reads;
    std::vector<uint8_t> band(rowBytes * uint64_t(rows));
    for (const int32_t y : {height - rows, (height - rows) / 2, 0}) {
        ++reads.attempted;
        if (filter.rep()->readRows(y, rows, band.data()))
            ++reads.read;
    }
    return reads;
}

struct HostileFile {
    std::string name;
    std::vector<uint8_t> bytes;
    Opens opens;
    // Bands read whole at full size and at an eighth (of three each).
    int fullBands, eighthBands;
    int64_t memoryBound;
    // The imaging library's memory budget, which the reader module follows.
    int budgetKilobytes = 0x800000;
};

class HostileSidThroughTheProgram : public testing::TestWithParam<HostileFile> {};

TEST_P(HostileSidThroughTheProgram, EndsCleanlyWithinItsMemoryBound) {
    const HostileFile& file = GetParam();
    TempFolder dir("pwhostilesid");
    const std::string path =
        dir.write("hostile.sid", std::string(file.bytes.begin(), file.bytes.end()));
    ModuleSession modules({productModule("qvcorrw"), productModule("pxsidrd80")},
                          file.budgetKilobytes);
    pwtest::resetPeak();
    const int64_t before = pwtest::liveBytes();
    BandReads full, eighth;
    bool opened = false;
    {
        CRasterImage raster;
        opened = raster.OpenImage(path);
        if (opened) {
            const Pxf filter = raster.InputDescriptor().getFilter(pxSizeFull);
            full = readBands(filter);
            eighth = readBands(newPxfScale(filter, 0.125, 0.125, Pxf::QualityNearest));
        }
    }
    const int64_t held = pwtest::peakBytes() - before;
    std::cout << file.name << ": held at most " << held << " bytes\n";
    EXPECT_EQ(opened, file.opens == Opens::Yes);
    EXPECT_EQ(full.read, file.fullBands) << full.attempted << " attempted";
    EXPECT_EQ(eighth.read, file.eighthBands) << eighth.attempted << " attempted";
    EXPECT_LE(held, file.memoryBound);
}

constexpr int64_t kMB = 1 << 20;
constexpr int kHugeBlocksBudget = 64 * 1024;
constexpr uint32_t kLargest = mg2test::kLargestSide;

INSTANTIATE_TEST_SUITE_P(
    Generation2, HostileSidThroughTheProgram,
    testing::Values(
        // The records tile 200 x 150 (180 x 150): the open refuses the claim.
        HostileFile{"WidthByteDamagedGrey", mg2test::widthDamagedGreyFile().bytes, Opens::No, 0, 0,
                    1 * kMB},
        HostileFile{"WidthByteDamagedRgb", mg2test::widthDamagedRgbFile().bytes, Opens::No, 0, 0,
                    1 * kMB},
        // One block of one data byte over each whole plane.
        HostileFile{"RunawayBlock60000Square", mg2test::runawayBlockFile(60000, 60000).bytes,
                    Opens::Yes, 3, 3, 128 * kMB},
        HostileFile{"RunawayBlock200000Square", mg2test::runawayBlockFile(200000, 200000).bytes,
                    Opens::Yes, 3, 3, 256 * kMB},
        // More tiles than the imaging layer numbers: refused at the open.
        HostileFile{"RunawayBlockLargestSquare",
                    mg2test::runawayBlockFile(kLargest, kLargest).bytes, Opens::No, 0, 0, 1 * kMB},
        // Rows of 2^31 - 1 pixels fit no band buffer; the eighth of such a
        // row neither.
        HostileFile{"RunawayBlockLargestBy150", mg2test::runawayBlockFile(kLargest, 150).bytes,
                    Opens::Yes, 0, 0, 1 * kMB},
        HostileFile{"RunawayBlock150ByLargest", mg2test::runawayBlockFile(150, kLargest).bytes,
                    Opens::Yes, 3, 3, 4 * kMB},
        HostileFile{"RecordlessLargestSquare", mg2test::recordlessFile(kLargest, kLargest).bytes,
                    Opens::No, 0, 0, 1 * kMB},
        HostileFile{"Recordless150ByLargest", mg2test::recordlessFile(150, kLargest).bytes,
                    Opens::Yes, 3, 3, 4 * kMB}),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

// A 24 x 20 grey image whose stored range is (-128, 127).
std::vector<uint8_t> signedRangeFile() {
    mg3test::Plane pixels(24, 20);
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        for (std::uint32_t x = 0; x < pixels.width; ++x)
            pixels.at(x, y) = std::int32_t((x * 11 + y * 7) % 256);
    return mg3test::writeImageFile(mg3test::signedRangeImage(pixels));
}

INSTANTIATE_TEST_SUITE_P(
    Generation3, HostileSidThroughTheProgram,
    testing::Values(
        // The plane set and sub-block index cover 200 x 150: refused.
        HostileFile{"WidthByteDamagedCoded", mg3test::damagedWidthFile(0xD1, true), Opens::No, 0, 0,
                    1 * kMB},
        HostileFile{"WidthByteDamagedNothingCoded", mg3test::damagedWidthFile(0xD1, false),
                    Opens::No, 0, 0, 1 * kMB},
        // Sub-blocks of 65535 samples without coded planes.
        HostileFile{"HugeBlocksNothingCoded10000", mg3test::hugeBlocksEmptyFile(10000), Opens::Yes,
                    3, 3, 16 * kMB},
        HostileFile{"HugeBlocksNothingCoded40000", mg3test::hugeBlocksEmptyFile(40000), Opens::Yes,
                    3, 3, 64 * kMB},
        // Coded sub-blocks of 5000 to 20000 on a side: beyond a budget of
        // 64 MB, every decode is refused.
        HostileFile{"HugeBlocksCoded10000", mg3test::hugeBlocksCodedFile(10000), Opens::Yes, 0, 0,
                    16 * kMB, kHugeBlocksBudget},
        HostileFile{"HugeBlocksCoded40000", mg3test::hugeBlocksCodedFile(40000), Opens::Yes, 0, 0,
                    32 * kMB, kHugeBlocksBudget},
        HostileFile{"SignedRangeMinimum", signedRangeFile(), Opens::Yes, 3, 3, 1 * kMB}),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

} // namespace
