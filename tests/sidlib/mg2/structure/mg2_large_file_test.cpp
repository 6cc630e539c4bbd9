// A sparse file of 3 GB whose subbands, records and metadata lie beyond
// 2 GB: offsets are unsigned 32-bit values and seeks 64-bit.
#include "mg2_file_writer.h"
#include "mg2_opened_image.h"
#include "temp_folder.h"

#include "qm_fileSpecification.h"
#include "qm_largeFileStream.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// 3 × 2^30 = 3 221 225 472, where the writer starts the data. That lies past the 0x80000000 bound
// checked below.
constexpr std::uint64_t kDataStart = 3ull << 30;

TEST(MG2LargeFile, SectionsBeyondTwoGigabytesOpen) {
    mg2test::Mg2File file = mg2test::gridFile(300, 200, 3, 3, 64, 64, 32, 32);
    file.dataStart = kDataStart;
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{0.25}});
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    ASSERT_GT(written.layout.subbandHeaders[0], 0x80000000u);
    ASSERT_GT(*written.layout.metadataBlock, 0x80000000u);

    TempFolder folder("pwmg2large");
    const std::string path = folder.path("large.sid");
    mg2test::saveFile(written, path);
    // The saved file is as large as the layout says, so the data at 3 GB and beyond is really in
    // the file.
    ASSERT_EQ(std::filesystem::file_size(path), written.layout.fileSize);
    std::unique_ptr<Stream> stream(openImageStream(FileSpecification(path.c_str())));
    // Opening by path must yield a LargeFileStream, the stream kind that the 64-bit seeks go
    // through.
    ASSERT_TRUE(dynamic_cast<LargeFileStream*>(stream.get()));

    // Models 0, 3 and 7 each build a structure over the one stream: 3 is non-indexed and keeps the
    // file open, and 7 also caches tables.
    for (const std::int32_t model : {0, 3, 7}) {
        SCOPED_TRACE(model);
        std::unique_ptr<MG2Image> image;
        // Construction runs inside thrownBy, so an exception becomes a failed assertion that
        // carries its text.
        const auto thrown = thrownBy([&] { image = std::make_unique<MG2Image>(*stream, model); });
        ASSERT_FALSE(thrown) << thrown->text;
        EXPECT_EQ(image->getWidth(), 300);
        EXPECT_EQ(image->getNumLevels(), 3);
        EXPECT_TRUE(image->getMetadata().hasKey("IMAGE::X_RESOLUTION"));
        MG2LevelStructure& levels = *image->getMG2Levels();
        EXPECT_EQ(levels.streamSize(), written.layout.fileSize);
        EXPECT_STREQ(levels.streamProtocol(), "file");
        // Subband 9 lies past 2 GB like all the data here, and its header offset must survive as
        // an unsigned 32-bit value.
        EXPECT_EQ(levels.subbandHeader(9).offset(), written.layout.subbandHeaders[9]);
        EXPECT_GT(readEveryBlock(levels), 0u);
        levels.prepareForDecode();
        const MG2BandTable& table = levels.recordTables(9, 0).band(2);
        // Band 2's first block offset in record 0 of subband 9 matches the layout, and its opening
        // marker checks that the seek reached the right byte.
        EXPECT_EQ(table.blockOffset(0), written.layout.blocks[9][0][2][0]);
        const std::span<const std::uint8_t> data = levels.blockData(table, 0);
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xA3);
        levels.finishDecode();
    }
}

} // namespace
