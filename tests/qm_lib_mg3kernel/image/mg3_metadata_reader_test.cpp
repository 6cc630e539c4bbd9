// The metadata database of a generation-3 stream, read from its classical
// metadata blob.
#include "classical_block.h"
#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_metadata_reader.h"
#include "mg3_packet_database.h"
#include "mg3_range_packet.h"
#include "mg3_stream_builder.h"
#include "packet_layout.h"
#include "test_byte_stream.h"

#include "qm_exception.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::ClassicalBlock;
using mg3test::Mg3StreamBuilder;

// Header-packet body for a 64 by 32 image. The tests place it before the metadata blob packet.
Bytes imageBody() {
    mg3test::ImageDescription d;
    d.width = 64;
    d.height = 32;
    return mg3test::headerPacketBody(d);
}

// Members are built in declaration order, so the stream exists before the container is given it. A
// failed open is recorded by EXPECT_EQ, but the object is still built and used.
struct Opened {
    explicit Opened(const Bytes& bytes) : stream(bytes), container(stream) {
        EXPECT_EQ(container.open(), 0);
    }
    mg3test::TestByteStream stream;
    MG3StreamContainer container;
};

// Builds a reader only to catch what its constructor throws. It returns the exception text, an
// empty string when the text pointer is null, or "no exception" when construction succeeds.
// Exceptions of other types pass through.
std::string failureOf(MG3Container& container) {
    try {
        MG3MetadataReader reader(container);
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "no exception";
}

TEST(MG3MetadataReader, FillsTheDatabaseFromTheMetadataBlob) {
    const Bytes block = ClassicalBlock()
                            .record("IMAGE::X_RESOLUTION", 7, 1, {1}, mg3test::beDoubles({0.5}))
                            .end()
                            .bytes();
    Mg3StreamBuilder builder;
    // The blob under packet kind 2, id 1, sub-id 0, image 0 is the one read as metadata. The
    // empty-metadata test below shows that id 3 or image 4 give no records.
    builder.packet(packetLayout(1), imageBody())
        .packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block));
    Opened opened(builder.bytes());
    const MG3MetadataHandle handle(opened.container);
    EXPECT_EQ(handle.getRecord("IMAGE::X_RESOLUTION").firstValue().asDouble(), 0.5);
    // The end entry that closes the block adds nothing, so one stored record gives a database of
    // one.
    EXPECT_EQ(handle.database().records().size(), 1u);
}

// Records of one key replace each other in the order stored; records the
// table refuses change nothing; the start and end entries are no records.
TEST(MG3MetadataReader, ARepeatedKeyKeepsItsLastAcceptedRecord) {
    // Dimensions default to {1}. The refused case stores {1, 1, 1}, which the table turns down.
    struct Stored {
        std::string key;
        std::uint32_t value;
        std::vector<std::uint32_t> dimensions{1};
    };
    struct Case {
        const char* what;
        std::vector<Stored> records;
        std::map<std::string, std::uint32_t> expected;
    };
    // Traced example: "around another" stores A=1, B=5, A=3, so A ends at 3 and B keeps 5.
    std::vector<Case> cases = {
        {"twice", {{"A", 1}, {"A", 2}}, {{"A", 2}}},
        {"around another", {{"A", 1}, {"B", 5}, {"A", 3}}, {{"A", 3}, {"B", 5}}},
        {"refused second", {{"A", 1}, {"A", 9, {1, 1, 1}}}, {{"A", 1}}},
        {"start entry", {{"IMAGE::SOM", 7}, {"A", 1}}, {{"A", 1}}},
    };
    Case many{"3000 keys twice", {}, {}};
    for (std::uint32_t round = 0; round < 2; ++round)
        for (std::uint32_t i = 0; i < 3000; ++i) {
            // 7 and 3000 share no factor, so i*7 mod 3000 visits each of the 3000 keys once per
            // round, in a shuffled order; i=1 gives K7. The second round stores 10000 + i under
            // each key, and that value must win.
            const std::string key = "K" + std::to_string((i * 7) % 3000);
            many.records.push_back({key, round * 10000 + i});
            many.expected[key] = round * 10000 + i;
        }
    cases.push_back(many);

    for (const Case& c : cases) {
        ClassicalBlock block;
        for (const Stored& r : c.records)
            block.record(r.key, 3, 1, r.dimensions, mg3test::beLongs({r.value}));
        Mg3StreamBuilder builder;
        builder.packet(packetLayout(1), imageBody())
            .packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block.end().bytes()));
        Opened opened(builder.bytes());
        const MG3MetadataReader reader(opened.container);
        std::map<std::string, std::uint32_t> found;
        // Every stored key is looked up. An empty key from find means no record, so refused or
        // start entries leave no entry in found.
        for (const Stored& r : c.records)
            if (const MetadataRecord& record = reader.find(r.key); !record.key().empty())
                found[r.key] = record.firstValue().asUInt32();
        EXPECT_EQ(found, c.expected) << c.what;
    }
}

TEST(MG3MetadataReader, AStreamWithoutTheBlobHasEmptyMetadata) {
    Mg3StreamBuilder builder;
    // Blobs of other keys are not metadata.
    builder.packet(packetLayout(1), imageBody())
        .packet(packetLayout(2, 1, 0, 4), mg3test::lengthBlobBody({1, 2}))
        .packet(packetLayout(2, 3, 0, 0), mg3test::lengthBlobBody({0}));
    Opened opened(builder.bytes());
    // Neither blob is read as metadata, so the reader holds no records rather than throwing.
    EXPECT_TRUE(MG3MetadataReader(opened.container).records().empty());
}

TEST(MG3MetadataReader, ADamagedBlockThrowsTheMetadataPacketText) {
    const char* text = "[4][2423]Error reading Classical Metdata Packet.";
    // A block from ClassicalBlock(2), a block never closed by end(), and no bytes at all must each
    // fail with this exact text.
    for (const Bytes& block :
         {ClassicalBlock(2).end().bytes(), ClassicalBlock().bytes(), Bytes{}}) {
        Mg3StreamBuilder builder;
        // No header packet is needed for the container to open, so the failure comes from the
        // reader alone.
        builder.packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block));
        Opened opened(builder.bytes());
        EXPECT_EQ(failureOf(opened.container), text);
    }
    // A blob whose stored length runs past the stream cannot be fetched.
    Mg3StreamBuilder builder;
    // The stored length of 5000 exceeds the two bytes that follow it.
    builder.packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody({0, 1}, 5000));
    Opened opened(builder.bytes());
    EXPECT_EQ(failureOf(opened.container), text);
}

TEST(MG3PacketDatabase, AFactoryForAKindAlreadyServedIsNotRegisteredAgain) {
    MG3PacketDatabase database;
    ASSERT_EQ(database.setUp(), 0);
    // Counted after setUp, so any factories setUp installs are part of the baseline.
    const std::size_t before = database.factoryCount();
    database.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    database.registerFactory(std::make_unique<MG3RangePacketFactory>());
    database.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    database.registerFactory(std::make_unique<MG3RangePacketFactory>());
    // Each kind is added once: the first two calls raise the count by two and the repeats change
    // nothing.
    EXPECT_EQ(database.factoryCount(), before + 2);
}

} // namespace
