// The container: tile list, blob access and concurrent queries.
#include "mg3_blob_access.h"
#include "mg3_blob_packets.h"
#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_memory_streams.h"
#include "mg3_range_packet.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "packet_layout.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::Mg3StreamBuilder;
using mg3test::PacketHeaderLayout;
using mg3test::TestByteStream;

// Wildcard for the id, sub-id and image number of query headers.
constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

// Header-packet body of a one-level image; width and height default to 100.
Bytes imageBody(std::uint32_t width = 100, std::uint32_t height = 100) {
    mg3test::ImageDescription d;
    d.width = width;
    d.height = height;
    d.levels = 1;
    return mg3test::headerPacketBody(d);
}

// Keeps the open status instead of asserting it, so each test checks the code itself. The stream
// is declared before the container because members are built in that order.
struct Opened {
    explicit Opened(const Bytes& bytes) : stream(bytes), container(stream) {
        status = container.open();
    }
    TestByteStream stream;
    MG3StreamContainer container;
    int status = -1;
};

TEST(MG3Container, TileListFromHeaderAndRangePackets) {
    // Header packets (type 1) give tiles of kind 2 and range packets (type 7) give tiles of kind
    // 3; blobs (type 2) and type 0 packets give none. "Same number twice" stores a range packet,
    // then a header, for image 5 and expects one tile of kind 3.
    const struct {
        const char* what;
        std::vector<std::pair<int, std::uint32_t>> packets; // (type, image number)
        std::vector<std::pair<std::uint32_t, int>> tiles;   // (image number, kind)
    } cases[] = {
        {"one image", {{1, 0}}, {{0, 2}}},
        {"composite", {{1, 1}, {2, 1}, {1, 2}, {7, 3}}, {{1, 2}, {2, 2}, {3, 3}}},
        {"same number twice", {{7, 5}, {1, 5}}, {{5, 3}}},
        {"no images", {{2, 0}, {0, 0}}, {}},
    };
    for (const auto& c : cases) {
        Mg3StreamBuilder builder;
        // Blobs get id 3 so that none is taken as the metadata blob. Types 0 and 7 get ten zero
        // bytes as body.
        for (const auto& [type, image] : c.packets)
            builder.packet(
                packetLayout(static_cast<std::uint8_t>(type), type == 2 ? 3 : 0, 0, image),
                type == 1   ? imageBody()
                : type == 2 ? mg3test::lengthBlobBody({1})
                            : Bytes(10, 0));
        Opened opened(builder.bytes());
        ASSERT_EQ(opened.status, 0) << c.what;
        std::vector<std::pair<std::uint32_t, int>> tiles;
        for (const MG3TileEntry& entry : opened.container.tileList())
            tiles.emplace_back(entry.imageNumber, entry.kind);
        EXPECT_EQ(tiles, c.tiles) << c.what;
        // Composite means more than one tile. A single image is not composite, nor is a stream
        // with no tiles.
        EXPECT_EQ(opened.container.isComposite(), c.tiles.size() > 1) << c.what;
        MG3TileEntry entry;
        for (const auto& [image, kind] : c.tiles) {
            EXPECT_EQ(opened.container.tileEntry(image, entry), 0);
            EXPECT_EQ(entry.kind, kind);
        }
        // An image number with no tile gives notFound.
        EXPECT_EQ(opened.container.tileEntry(99, entry), MG3Status::notFound);
    }
}

// Before open, queries and factory registration are refused with wrongState, and a second open is
// refused the same way.
TEST(MG3Container, OpensOnceAndRefusesUseBeforeOpening) {
    TestByteStream stream(Mg3StreamBuilder().bytes());
    MG3StreamContainer container(stream);
    MG3PacketObject* packet = nullptr;
    EXPECT_EQ(container.findOne(MG3PacketHeader(1, kAny, kAny, kAny, 255, 255), packet),
              MG3Status::wrongState);
    EXPECT_EQ(container.registerFactory(std::make_unique<MG3HeaderPacketFactory>()),
              MG3Status::wrongState);
    EXPECT_EQ(container.open(), 0);
    EXPECT_EQ(container.open(), MG3Status::wrongState);
    // The stream holds only the file header, so after open the position is its end, byte 8.
    EXPECT_EQ(container.streamPosition(), 8);
    EXPECT_TRUE(container.version().isCurrent());

    // A file header with these fields is refused as unsupported.
    TestByteStream bad(mg3test::fileHeader(3, 1, 26, 113));
    MG3StreamContainer refused(bad);
    EXPECT_EQ(refused.open(), MG3Status::unsupportedStream);
}

TEST(MG3Container, CopyDatabaseAndDuplicateStream) {
    Opened opened(Mg3StreamBuilder().packet(packetLayout(1, 0, 0, 0), imageBody()).bytes());
    ASSERT_EQ(opened.status, 0);
    std::unique_ptr<MG3PacketDatabase> copy;
    // The copy is a separate database holding the stream's one packet.
    ASSERT_EQ(opened.container.copyDatabase(copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objects().size(), 1u);

    const std::unique_ptr<ByteStream> duplicate = opened.container.duplicateStream();
    ASSERT_NE(duplicate, nullptr);
    // The duplicate starts where the container's stream stands.
    EXPECT_EQ(duplicate->tell(), opened.stream.tell());
    // When the stream cannot report its position, duplicateStream gives null.
    opened.stream.failTell(true);
    EXPECT_EQ(opened.container.duplicateStream(), nullptr);
}

// Blobs are keyed by (id, sub-id, image number). Key (3, 0, 5) is stored twice to test ambiguous
// lookups.
Bytes blobStream() {
    return Mg3StreamBuilder()
        .packet(packetLayout(1, 0, 0, 0), imageBody())
        .packet(packetLayout(2, 1, 0, 0), mg3test::lengthBlobBody({'m', 'e', 't', 'a'}))
        .packet(packetLayout(2, 3, 0, 4), mg3test::lengthBlobBody({4, 4}))
        .packet(packetLayout(2, 3, 0, 5), mg3test::lengthBlobBody({5}))
        .packet(packetLayout(2, 3, 0, 5), mg3test::lengthBlobBody({6}))
        .bytes();
}

TEST(MG3BlobAccess, FetchesBlobsByKey) {
    Opened opened(blobStream());
    ASSERT_EQ(opened.status, 0);
    MG3BlobAccess access(opened.container);
    ASSERT_EQ(access.open(), 0);
    EXPECT_EQ(access.open(), MG3Status::wrongState);
    // Four blob packets give four keys though only three differ, so a repeated key is listed once
    // per packet.
    EXPECT_EQ(access.availableKeys().size(), 4u);
    EXPECT_TRUE(access.hasKey({3, 0, 4}));
    EXPECT_FALSE(access.hasKey({3, 0, 7}));

    // Fetches into a fresh memory stream, takes the size from the write position, goes back to the
    // start and reads the written bytes back.
    const auto fetched = [&](const MG3BlobKey& key, int& status) {
        const std::unique_ptr<MemoryStream> out = newMemoryStream();
        status = access.fetch(key, *out);
        Bytes bytes(static_cast<std::size_t>(out->tell()));
        out->seek(0, 1);
        out->read(bytes.data(), bytes.size());
        return bytes;
    };
    int status = -1;
    EXPECT_EQ(fetched({1, 0, 0}, status), (Bytes{'m', 'e', 't', 'a'}));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fetched({3, 0, 4}, status), (Bytes{4, 4}));
    fetched({3, 0, 7}, status);
    EXPECT_EQ(status, MG3Status::notFound);
    // A key that matches two packets gives notFound, not either body.
    fetched({3, 0, 5}, status); // two packets with that key
    EXPECT_EQ(status, MG3Status::notFound);

    TestByteStream full;
    // A destination that accepts one byte makes the fetch report writeFailure.
    full.limitWrites(1);
    EXPECT_EQ(access.fetch({1, 0, 0}, full), MG3Status::writeFailure);
}

TEST(MG3BlobAccess, FetchIfPresentAnswersLikeOpenHasKeyAndFetch) {
    Opened opened(blobStream());
    ASSERT_EQ(opened.status, 0);
    const struct {
        MG3BlobKey key;
        bool found;
        int status;
    } cases[] = {
        {{3, 0, 4}, true, 0},
        {{3, 0, 7}, false, 0},
        {{3, 0, 5}, true, MG3Status::notFound},
        {{1, 0, 0}, true, 0},
    };
    for (const auto& c : cases) {
        TestByteStream out;
        // found starts at the opposite of the expected value, which proves the call sets it. The
        // repeated key sets found to true yet fails with notFound; an absent key leaves found
        // false with status 0.
        bool found = !c.found;
        EXPECT_EQ(fetchBlobIfPresent(opened.container, c.key, out, found), c.status);
        EXPECT_EQ(found, c.found);
    }
    // Only the blob asked for is read.
    Opened lazy(blobStream());
    TestByteStream out;
    bool found = false;
    // Reads made while opening are excluded. At most three more reads fetch one blob, so the other
    // bodies are not loaded.
    const std::size_t readsAfterOpen = lazy.stream.readCalls();
    ASSERT_EQ(fetchBlobIfPresent(lazy.container, {3, 0, 4}, out, found), 0);
    EXPECT_EQ(out.bytes(), (Bytes{4, 4}));
    EXPECT_LE(lazy.stream.readCalls() - readsAfterOpen, 3u);
}

TEST(MG3MemoryStreams, MadeOpenAndClosedWithStatus) {
    std::unique_ptr<MemoryStream> stream = newMemoryStream();
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->isOpen());
    EXPECT_EQ(closeAndDelete(std::move(stream)), 0);
    // closeAndDelete accepts null and reports success.
    EXPECT_EQ(closeAndDelete(nullptr), 0);
}

TEST(MG3Container, ConcurrentQueriesReadEachBodyOnce) {
    constexpr std::uint32_t kTiles = 64;
    Mg3StreamBuilder builder;
    for (std::uint32_t n = 1; n <= kTiles; ++n) {
        // Tile n has a header of width 100 + n and a blob of n bytes, so each answer shows which
        // tile it came from.
        builder.packet(packetLayout(1, 0, 0, n), imageBody(100 + n, 50));
        builder.packet(packetLayout(2, 3, 0, n), mg3test::lengthBlobBody(Bytes(n, 0x3C)));
    }
    Opened opened(builder.bytes());
    ASSERT_EQ(opened.status, 0);
    // The header factory is registered after opening, since the container refuses it before.
    ASSERT_EQ(opened.container.registerFactory(std::make_unique<MG3HeaderPacketFactory>()), 0);
    // Read counts restart here, so the final check sees only the reads made by the queries.
    opened.stream.forgetReads();

    std::vector<std::thread> threads;
    // One counter per thread; each thread writes only its own slot.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < kTiles; ++i) {
                // 7 and 64 share no factor, so i*7 mod 64 covers every tile once, and the t*13
                // offset starts each thread at a different tile. Thread 1 at i=0 asks for tile 14.
                const std::uint32_t n = 1 + (i * 7 + static_cast<std::uint32_t>(t) * 13) % kTiles;
                MG3PacketObject* packet = nullptr;
                if (opened.container.findOne(MG3PacketHeader(1, kAny, kAny, n, 255, 255), packet) !=
                        0 ||
                    packet == nullptr ||
                    static_cast<MG3HeaderPacket*>(packet)->imageInfo()->width() != 100 + n)
                    ++failures[t];
                TestByteStream out;
                bool found = false;
                if (fetchBlobIfPresent(opened.container, {3, 0, n}, out, found) != 0 || !found ||
                    out.bytes().size() != n)
                    ++failures[t];
                // Every sixteenth round duplicates the stream while other threads are reading from
                // it.
                if (i % 16 == 0 && opened.container.duplicateStream() == nullptr)
                    ++failures[t];
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    // Each body's range was read exactly its length in bytes, so eight threads asking for the same
    // tiles loaded each body once.
    for (const auto& p : builder.placements())
        EXPECT_EQ(opened.stream.bytesReadIn(p.bodyStart, p.bodyStart + p.bodyLength), p.bodyLength);
}

} // namespace
