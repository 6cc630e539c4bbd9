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

#include <string>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::ClassicalBlock;
using mg3test::Mg3StreamBuilder;

Bytes imageBody() {
    mg3test::ImageDescription d;
    d.width = 64;
    d.height = 32;
    return mg3test::headerPacketBody(d);
}

struct Opened {
    explicit Opened(const Bytes& bytes) : stream(bytes), container(stream) {
        EXPECT_EQ(container.open(), 0);
    }
    mg3test::TestByteStream stream;
    MG3StreamContainer container;
};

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
    builder.packet(packetLayout(1), imageBody())
        .packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block));
    Opened opened(builder.bytes());
    const MG3MetadataHandle handle(opened.container);
    EXPECT_EQ(handle.getRecord("IMAGE::X_RESOLUTION").firstValue().asDouble(), 0.5);
    EXPECT_EQ(handle.database().records().size(), 1u);
}

TEST(MG3MetadataReader, AStreamWithoutTheBlobHasEmptyMetadata) {
    Mg3StreamBuilder builder;
    // Blobs of other keys are not metadata.
    builder.packet(packetLayout(1), imageBody())
        .packet(packetLayout(2, 1, 0, 4), mg3test::lengthBlobBody({1, 2}))
        .packet(packetLayout(2, 3, 0, 0), mg3test::lengthBlobBody({0}));
    Opened opened(builder.bytes());
    EXPECT_TRUE(MG3MetadataReader(opened.container).records().empty());
}

TEST(MG3MetadataReader, ADamagedBlockThrowsTheMetadataPacketText) {
    const char* text = "[4][2423]Error reading Classical Metdata Packet.";
    for (const Bytes& block :
         {ClassicalBlock(2).end().bytes(), ClassicalBlock().bytes(), Bytes{}}) {
        Mg3StreamBuilder builder;
        builder.packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody(block));
        Opened opened(builder.bytes());
        EXPECT_EQ(failureOf(opened.container), text);
    }
    // A blob whose stored length runs past the stream cannot be fetched.
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody({0, 1}, 5000));
    Opened opened(builder.bytes());
    EXPECT_EQ(failureOf(opened.container), text);
}

TEST(MG3PacketDatabase, AFactoryForAKindAlreadyServedIsNotRegisteredAgain) {
    MG3PacketDatabase database;
    ASSERT_EQ(database.setUp(), 0);
    const std::size_t before = database.factoryCount();
    database.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    database.registerFactory(std::make_unique<MG3RangePacketFactory>());
    database.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    database.registerFactory(std::make_unique<MG3RangePacketFactory>());
    EXPECT_EQ(database.factoryCount(), before + 2);
}

} // namespace
