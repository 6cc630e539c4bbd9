// The walk from the file header to the classical metadata block: a file
// whose walk fails opens without metadata; the walk ends at the stream's
// end and leaves the stream closed.
#include "mg2_file_writer.h"
#include "mg2_metadata_reader.h"
#include "mg2_opened_image.h"

#include "qm_bufferedFileStream.h"
#include "qm_metadataHandle.h"
#include "qm_metadataRecord.h"

#include <gtest/gtest.h>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// A grid file of 200 by 120 with the given level count, plus two metadata entries: a double and a
// string.
mg2test::Mg2File fileWithMetadata(std::uint32_t levels = 4) {
    mg2test::Mg2File file = mg2test::gridFile(200, 120, 1, levels, 64, 64, 32, 32);
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.5}});
    file.metadata->entries.push_back({"IMAGE::COMMENT", std::vector<std::string>{"walk"}});
    return file;
}

TEST(MG2MetadataWalk, ReadsTheBlockThePositionNames) {
    const mg2test::Mg2Written written = mg2test::writeFile(fileWithMetadata());
    // Four levels: the reference stands at byte 27 + 12 x 4.
    ASSERT_EQ(written.bytes.at(75), 0xFF);
    ASSERT_EQ(written.bytes.at(76), 0xD0);
    OpenedImage opened(written.bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    const MetadataHandle& metadata = opened.image->getMetadata();
    EXPECT_TRUE(metadata.hasKey("IMAGE::X_RESOLUTION"));
    EXPECT_TRUE(metadata.hasKey("IMAGE::COMMENT"));
    // The block's end record is not kept as a key.
    EXPECT_FALSE(metadata.hasKey("IMAGE::EOM"));
    // The walk leaves the stream closed once the image has opened.
    EXPECT_FALSE(opened.stream.isOpen());
}

TEST(MG2MetadataWalk, WalksThatFailLeaveNoMetadata) {
    const mg2test::Mg2Written written = mg2test::writeFile(fileWithMetadata());
    const std::uint64_t size = written.bytes.size();
    struct WalkCase {
        const char* name;
        std::function<void(Bytes&)> damage;
    };
    // Writes p big-endian into bytes 77 to 80, so 0x80000010 becomes 80 00 00 10.
    const auto position = [](std::uint32_t p) {
        return [p](Bytes& b) {
            for (int i = 0; i < 4; ++i)
                b.at(77 + std::size_t(i)) = std::uint8_t(p >> (24 - 8 * i));
        };
    };
    // Each case damages its own copy of the same file. Every case must give an empty record list,
    // no exception and a closed stream.
    const WalkCase cases[] = {
        {"no reference marker", [](Bytes& b) { b.at(76) = 0xD1; }},
        {"position 0", position(0)},
        {"position of the reference itself", position(75)},
        {"position at the end", position(std::uint32_t(size))},
        {"position at the last byte", position(std::uint32_t(size - 1))},
        {"position beyond 2 GB", position(0x80000010)},
        {"position 2^32 - 1", position(0xFFFFFFFF)},
        {"position at a block", position(std::uint32_t(written.layout.blocks[0][0][0][0]))},
        {"block without its marker",
         [&](Bytes& b) { b.at(*written.layout.metadataBlock + 1) = 0xD2; }},
        {"block cut short", [&](Bytes& b) { b.resize(b.size() - 3); }},
        {"levels beyond the file", [](Bytes& b) { b.at(11) = 0x7F; }},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = written.bytes;
        c.damage(bytes);
        BytesStream stream(bytes);
        std::unique_ptr<MG2MetadataReader> reader;
        // The reader's constructor does the walk. A failed walk is expected to leave the reader
        // built, not to throw.
        EXPECT_FALSE(thrownBy([&] { reader = std::make_unique<MG2MetadataReader>(stream); }));
        ASSERT_TRUE(reader);
        EXPECT_TRUE(reader->records().empty());
        EXPECT_FALSE(stream.isOpen());
    }
}

TEST(MG2MetadataWalk, StopsAtTheStreamEnd) {
    // A block without its end record, of many records without values: the
    // parse runs into the stream's end and gives nothing.
    mg2test::Mg2File file = fileWithMetadata(2);
    // A thousand extra entries without values make the block long, so without its end record the
    // parse runs on until the stream's end.
    for (int i = 0; i < 1000; ++i)
        file.metadata->entries.push_back(
            {"IMAGE::EMPTY" + std::to_string(i), std::vector<std::uint8_t>{}});
    file.metadata->end.reset();
    OpenedImage opened(mg2test::writeFile(file).bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    EXPECT_TRUE(opened.image->getMetadata().database().records().empty());

    // With its end record it parses.
    file.metadata->end = mg3test::MetadataBlock::endOfMetadata();
    // With the end record back and the same thousand entries, the parse finishes and keeps the
    // written keys.
    OpenedImage ended(mg2test::writeFile(file).bytes);
    ASSERT_FALSE(ended.thrown) << ended.thrown->text;
    EXPECT_TRUE(ended.image->getMetadata().hasKey("IMAGE::X_RESOLUTION"));
}

TEST(MG2MetadataWalk, FileWithoutReference) {
    mg2test::Mg2File file = mg2test::gridFile(200, 120, 1, 4, 64, 64, 32, 32);
    const Bytes bytes = mg2test::writeFile(file).bytes;
    // Without metadata there is no reference to follow, and the image opens with an empty
    // database.
    ASSERT_EQ(bytes.at(76), 0xAC); // the first subband header follows the table
    OpenedImage opened(bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    EXPECT_TRUE(opened.image->getMetadata().database().records().empty());
}

TEST(MG2MetadataWalk, StreamsThatCannotServe) {
    const Bytes bytes = mg2test::writeFile(fileWithMetadata()).bytes;
    BufferedFileStream memory; // never opened from a file, not duplicable
    // A memory stream that was never opened from a file fails with IOException kind 9, the same
    // kind the image test sees for a stream it cannot duplicate.
    const auto unusable = thrownBy([&] { MG2MetadataReader reader(memory); });
    ASSERT_TRUE(unusable);
    EXPECT_EQ(unusable->type, "IOException");
    EXPECT_EQ(unusable->ioKind, 9);

    BytesStream closed(bytes);
    closed.close();
    closed.setFailingOpen(true);
    // A closed stream whose reopening fails gives kind 8 instead.
    const auto notReopened = thrownBy([&] { MG2MetadataReader reader(closed); });
    ASSERT_TRUE(notReopened);
    EXPECT_EQ(notReopened->type, "IOException");
    EXPECT_EQ(notReopened->ioKind, 8);

    // A closed stream is reopened for the walk and closed again.
    BytesStream reopened(bytes);
    reopened.close();
    MG2MetadataReader reader(reopened);
    EXPECT_TRUE(reader.find("IMAGE::COMMENT").key() == "IMAGE::COMMENT");
    EXPECT_FALSE(reopened.isOpen());
    // Two opens in all: the reader reopened the closed stream once and closed it after the walk.
    EXPECT_EQ(reopened.opens(), 2);
}

} // namespace
