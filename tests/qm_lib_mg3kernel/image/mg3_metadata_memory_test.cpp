// Images with large metadata blocks: the open holds at most a small multiple
// of the block's bytes, and the records come out as stored.
#include "allocation_counter.h"
#include "mg3_file_writer.h"
#include "opened_image.h"
#include "qm_metadataHandle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mg3test::MetadataEntry;

mg3test::Bytes imageWithMetadata(std::vector<MetadataEntry> entries) {
    mg3test::Mg3ImageFile image;
    image.width = image.height = 16;
    image.levels = 1;
    image.blockSize = 16;
    image.metadata = mg3test::MetadataBlock{};
    image.metadata->entries = std::move(entries);
    return mg3test::writeImageFile(image);
}

TEST(MG3MetadataMemory, ALargeBlockPeaksAtASmallMultipleOfItsBytes) {
    // 2.4 MB of doubles and 0.6 MB of text.
    constexpr std::size_t kDoubles = 300000;
    const std::string text(600000, 't');
    const mg3test::Bytes file =
        imageWithMetadata({{"IMAGE::DOUBLES", std::vector<double>(kDoubles, 0.25)},
                           {"IMAGE::TEXT", std::vector<std::string>{text}}});
    const std::int64_t block = std::int64_t(kDoubles * 8 + text.size());
    pwtest::resetPeak();
    const std::int64_t before = pwtest::liveBytes();
    {
        mg3test::OpenedImage opened(file);
        ASSERT_TRUE(opened.image) << opened.failure;
        const Quillmark::MetadataHandle& metadata = opened.image->getMetadata();
        const Quillmark::MetadataRecord& doubles = metadata.getRecord("IMAGE::DOUBLES");
        ASSERT_EQ(doubles.values(0).size(), kDoubles);
        EXPECT_EQ(doubles.values(0)[kDoubles - 1].asDouble(), 0.25);
        EXPECT_EQ(metadata.getRecord("IMAGE::TEXT").firstValue().asString(), text);
    }
    // The file's stream, the blob, its scratch copy, the parse and the
    // records (40 bytes a value).
    EXPECT_LT(pwtest::peakBytes() - before, 9 * block);
}

} // namespace
