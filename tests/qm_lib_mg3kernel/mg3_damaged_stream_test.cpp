// Truncated and corrupted streams give documented statuses, never a crash.
#include "mg3_blob_access.h"
#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_planeset_packet.h"
#include "mg3_range_packet.h"
#include "mg3_stream_builder.h"
#include "qm_exception.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::PacketHeaderLayout;
using mg3test::TestByteStream;

// Wildcard for the id, sub-id and image number of query headers.
constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

// One packet of each kind handled here, plus one kind with no factory, mixing non-default header
// encodings. These are a 2-byte length, an extra word, a 1-byte length, option 2, a 4-byte id
// width and a length that runs to the end.
mg3test::Mg3StreamBuilder sampleStream() {
    mg3test::ImageDescription image;
    image.flags = 0x8006;
    image.width = 640;
    image.height = 480;
    image.levels = 3;
    image.rectangle = mg3test::ImageDescription::Rectangle{0, 0, 319, 239, 1};
    PacketHeaderLayout header;
    header.type = 1;
    header.lengthWidth = 2;
    PacketHeaderLayout metadata;
    metadata.type = 2;
    metadata.id = 1;
    metadata.extraWord = 9;
    PacketHeaderLayout geo;
    geo.type = 2;
    geo.id = 3;
    geo.imageNumber = 2;
    geo.lengthWidth = 1;
    PacketHeaderLayout planes;
    planes.type = 4;
    planes.option2 = 1;
    PacketHeaderLayout range;
    range.type = 7;
    range.imageNumber = 2;
    range.idWidth = 4;
    PacketHeaderLayout unknown;
    unknown.type = 12;
    PacketHeaderLayout tail;
    // The run-to-end packet goes last, since its body takes the rest of the stream.
    tail.type = 0;
    tail.lengthField = mg3test::kLengthToEnd;
    return mg3test::Mg3StreamBuilder()
        .packet(header, mg3test::headerPacketBody(image))
        .packet(metadata, mg3test::lengthBlobBody({'a', 'b', 'c', 'd', 'e'}))
        .packet(geo, mg3test::lengthBlobBody(Bytes(24, 0x40)))
        .packet(planes, mg3test::planesetBody(1, 2, 77, 40, 8))
        .packet(range, Bytes(40, 0x11))
        .packet(unknown, {1, 2, 3})
        .packet(tail, Bytes(12, 0x22));
}

// Every status any query returns must be one of these.
const std::set<int> kDocumented = {0, 1, 2001, 2002, 2004, 2006, 2009, 2010, 2012};

// Opens the stream and exercises every query; returns the statuses seen.
std::set<int> exercise(const Bytes& bytes) {
    std::set<int> seen;
    TestByteStream stream(bytes);
    MG3StreamContainer container(stream);
    seen.insert(container.open());
    // If opening gave 2010, no query is tried and that status alone is returned.
    if (seen.count(2010) != 0)
        return seen;
    // Factories are registered after open, because the container refuses them before.
    container.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    container.registerFactory(std::make_unique<MG3RangePacketFactory>());
    container.registerFactory(std::make_unique<MG3PlanesetPacketFactory>());

    std::unique_ptr<MG3PacketDatabase> copy;
    seen.insert(container.copyDatabase(copy));
    // Only a copy that was made is written out.
    if (copy) {
        TestByteStream out;
        seen.insert(copy->write(out));
    }
    // Asks for every kind from 0 to 15, whether it has a factory or not.
    for (int type = 0; type < 16; ++type) {
        std::vector<MG3PacketObject*> packets;
        seen.insert(container.findAll(MG3PacketHeader(type, kAny, kAny, kAny, 255, 255), packets));
    }
    MG3BlobAccess access(container);
    seen.insert(access.open());
    for (const MG3BlobKey& key : access.availableKeys()) {
        TestByteStream out;
        seen.insert(access.fetch(key, out));
    }
    // For each tile, asks for its header packet and for the blob keyed by its image number.
    for (const MG3TileEntry& tile : container.tileList()) {
        MG3PacketObject* packet = nullptr;
        seen.insert(
            container.findOne(MG3PacketHeader(1, kAny, kAny, tile.imageNumber, 255, 255), packet));
        TestByteStream out;
        bool found = false;
        seen.insert(fetchBlobIfPresent(container, {3, 0, tile.imageNumber}, out, found));
    }
    return seen;
}

void expectDocumented(const std::set<int>& seen, const std::string& what) {
    for (const int status : seen)
        EXPECT_EQ(kDocumented.count(status), 1u) << what << ": status " << status;
}

TEST(MG3DamagedStreams, EveryTruncationGivesDocumentedStatuses) {
    const mg3test::Mg3StreamBuilder builder = sampleStream();
    const Bytes& full = builder.bytes();
    // The packet of kind 12 has no factory.
    EXPECT_EQ(exercise(full), (std::set<int>{0, 2010}));
    // Cuts inside the tail body are left out of the open check. That body's length runs to the
    // end, so a shorter tail is still whole.
    const std::uint64_t tailBody = builder.placements().back().bodyStart;
    // Byte 8 ends the file header and each body end closes a packet. A cut at one of these leaves
    // only whole packets, which may open.
    std::set<std::uint64_t> boundaries = {8};
    for (const auto& p : builder.placements())
        boundaries.insert(p.bodyStart + p.bodyLength);
    // Every prefix shorter than the full stream, starting from zero bytes.
    for (std::size_t size = 0; size < full.size(); ++size) {
        const Bytes cut(full.begin(), full.begin() + size);
        expectDocumented(exercise(cut), "size " + std::to_string(size));
        // A cut inside a header or a counted body fails the open.
        if (size < tailBody && boundaries.count(size) == 0) {
            TestByteStream stream(cut);
            MG3StreamContainer container(stream);
            EXPECT_NE(container.open(), 0) << size;
        }
    }
}

TEST(MG3DamagedStreams, SeededByteFlipsGiveDocumentedStatuses) {
    const Bytes original = sampleStream().bytes();
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    std::uniform_int_distribution<int> flips(1, 3);
    for (int round = 0; round < 10000; ++round) {
        Bytes bytes = original;
        // One to three positions get random values, and a new value may equal the byte already
        // there.
        for (int i = flips(random); i > 0; --i)
            bytes[position(random)] = static_cast<std::uint8_t>(value(random));
        expectDocumented(exercise(bytes), "round " + std::to_string(round));
        // Stops at the first failing round rather than reporting every later one.
        if (HasFailure())
            return;
    }
}

} // namespace
