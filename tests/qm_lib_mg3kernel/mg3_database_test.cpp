// The packet database: lazy loading, queries, rewriting and damaged streams.
#include "mg3_blob_packets.h"
#include "mg3_copy_range.h"
#include "mg3_header_packet.h"
#include "mg3_packet_database.h"
#include "mg3_range_packet.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "mg3_stream_io.h"
#include "packet_layout.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::Mg3StreamBuilder;
using mg3test::PacketHeaderLayout;
using mg3test::TestByteStream;

// Wildcard for the id, sub-id and image number of query headers.
constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

// Query header whose unset fields are left as wildcards. Type -1 matches every kind, as the copy
// test's findAll over two kinds shows.
MG3PacketHeader pattern(int type, std::uint32_t id = kAny, std::uint32_t subId = kAny,
                        std::uint32_t imageNumber = kAny) {
    return MG3PacketHeader(type, id, subId, imageNumber, 255, 255);
}

struct Loaded {
    // Factories are registered before read, and the read status is kept rather than asserted.
    explicit Loaded(const Bytes& bytes) : stream(bytes) {
        EXPECT_EQ(database.setUp(), 0);
        database.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
        database.registerFactory(std::make_unique<MG3RangePacketFactory>());
        status = database.read(stream);
    }
    TestByteStream stream;
    MG3PacketDatabase database;
    int status = -1;
};

TEST(MG3PacketDatabase, StreamOfOnlyTheFileHeaderIsEmpty) {
    Loaded loaded(Mg3StreamBuilder().bytes());
    EXPECT_EQ(loaded.status, 0);
    EXPECT_TRUE(loaded.database.objects().empty());
    EXPECT_TRUE(loaded.database.version().isCurrent());

    // A file header with these fields is refused as unsupported.
    Loaded refused(mg3test::fileHeader(3, 0, 26, 114));
    EXPECT_EQ(refused.status, MG3Status::unsupportedStream);
}

TEST(MG3PacketDatabase, LoadingReadsHeadersOnlyAndEachBodyOnce) {
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(2, 3, 0, 1), mg3test::lengthBlobBody({1, 2, 3}))
        .packet(packetLayout(0, 1), Bytes(100, 0xAB))
        .packet(packetLayout(2, 3, 0, 2), mg3test::lengthBlobBody({4, 5}));
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);
    ASSERT_EQ(loaded.database.objects().size(), 3u);
    // Loading reads packet headers only: no byte of any body has been read.
    for (const auto& p : builder.placements())
        EXPECT_EQ(loaded.stream.bytesReadIn(p.bodyStart, p.bodyStart + p.bodyLength), 0u);

    MG3PacketObject* first = nullptr;
    MG3PacketObject* again = nullptr;
    // The first lookup builds the packet from its body; the second returns the same object.
    ASSERT_EQ(loaded.database.findOne(pattern(2, 3, 0, 2), first), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(loaded.database.findOne(pattern(2, 3, 0, 2), again), 0);
    EXPECT_EQ(first, again);
    EXPECT_EQ(static_cast<MG3LengthBlobPacket*>(first)->data(), (Bytes{4, 5}));
    const auto& p = builder.placements()[2];
    // The body was read once in full, and the repeated lookup did not read it again.
    EXPECT_EQ(loaded.stream.bytesReadIn(p.bodyStart, p.bodyStart + p.bodyLength), p.bodyLength);
    // Only the packet that was looked up holds a built object. The second packet, never asked for,
    // still refers to its place in the stream, and its 100-byte body is untouched.
    EXPECT_STREQ(loaded.database.objects()[2]->proxy().className(), "DBObjectProxyImpObject");
    EXPECT_STREQ(loaded.database.objects()[1]->proxy().className(), "DBObjectProxyImpStream");
    EXPECT_EQ(loaded.stream.bytesReadIn(builder.placements()[1].bodyStart,
                                        builder.placements()[1].bodyStart + 100),
              0u);
}

TEST(MG3PacketDatabase, BodyRunningToTheEndIsTheLastPacket) {
    PacketHeaderLayout toEnd = packetLayout(0, 1);
    toEnd.lengthField = mg3test::kLengthToEnd;
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(2, 1), mg3test::lengthBlobBody({1})).packet(toEnd, {});
    // These bytes would parse as a header and a body, but the run-to-end body takes them.
    builder.raw({0x00, 0x00, 0x05, 1, 2, 3}); // looks like a packet, is the blob's body
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);
    ASSERT_EQ(loaded.database.objects().size(), 2u);
    // Loading stops at the end of the stream, with two objects.
    EXPECT_EQ(loaded.stream.tell(), static_cast<std::int64_t>(builder.bytes().size()));
    MG3PacketObject* blob = nullptr;
    ASSERT_EQ(loaded.database.findOne(pattern(0), blob), 0);
    EXPECT_EQ(static_cast<MG3BlobPacket*>(blob)->data(), (Bytes{0x00, 0x00, 0x05, 1, 2, 3}));
}

TEST(MG3PacketDatabase, DamagedStreamsKeepWhatWasReadBefore) {
    const Bytes good =
        Mg3StreamBuilder().packet(packetLayout(2, 1), mg3test::lengthBlobBody({1})).bytes();
    PacketHeaderLayout huge = packetLayout(0, 2);
    huge.lengthField = 0x8000000000000000u; // would seek backwards as a signed offset
    PacketHeaderLayout beyond = packetLayout(0, 2);
    beyond.lengthField = 1000;
    PacketHeaderLayout almostAll = packetLayout(0, 2);
    // 2^64 - 2 bytes past the header cannot fit in the stream.
    almostAll.lengthField = 0xFFFFFFFFFFFFFFFEu;
    // One good blob followed by a damaged tail. The reserved bit is expected to give 2006 and
    // every other case 2001, and in each case the good packet stays loaded.
    const struct {
        const char* what;
        Bytes tail;
        int status;
    } cases[] = {
        {"ends inside a header", {0x00, 0x40}, 2001},
        {"reserved bit", {0x80, 0x00, 0x00}, 2006},
        {"length of 2^63", mg3test::encodePacketHeader(huge, 0), 2001},
        {"length of 2^64 - 2", mg3test::encodePacketHeader(almostAll, 0), 2001},
        {"body past the end", mg3test::encodePacketHeader(beyond, 0), 2001},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        Loaded loaded(bytes);
        EXPECT_EQ(loaded.status, c.status) << c.what;
        EXPECT_EQ(loaded.database.objects().size(), 1u) << c.what;
    }
}

TEST(MG3PacketDatabase, UnknownKindsLoadButDoNotMaterialise) {
    Mg3StreamBuilder builder;
    // Kind 9 has no factory: both packets load as entries, but building either one is refused with
    // wrongState.
    builder.packet(packetLayout(9, 1), {1, 2, 3}).packet(packetLayout(9, 2), {4});
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);
    EXPECT_EQ(loaded.database.objects().size(), 2u);
    MG3PacketObject* packet = nullptr;
    EXPECT_EQ(loaded.database.findOne(pattern(9, 1), packet), MG3Status::wrongState);
    std::vector<MG3PacketObject*> all;
    EXPECT_EQ(loaded.database.findAll(pattern(9), all), MG3Status::wrongState);

    // Two matches: no packet, no failure.
    EXPECT_EQ(loaded.database.findOne(pattern(9), packet), 0);
    // With two matches, findOne succeeds with null rather than reporting the missing factory.
    EXPECT_EQ(packet, nullptr);
}

TEST(MG3PacketDatabase, LookupsKeepStreamOrderAndWildcardsOnBothSides) {
    Mg3StreamBuilder builder;
    // Image n gets a blob (2, 3, 0, n) and a kind-9 packet (9, 0, 0, n). After image 7 comes one
    // blob stored with a wildcard id and image number.
    for (std::uint32_t n = 0; n < 20; ++n) {
        builder.packet(packetLayout(2, 3, 0, n),
                       mg3test::lengthBlobBody({static_cast<uint8_t>(n)}));
        if (n == 7)
            builder.packet(packetLayout(2, kAny, 0, kAny), mg3test::lengthBlobBody({99}));
        builder.packet(packetLayout(9, 0, 0, n), {});
    }
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);

    // Queries with and without wildcards, over known kinds, an unknown kind (12) and all kinds
    // (-1).
    const MG3PacketHeader patterns[] = {
        pattern(2, 3, 0, 5), pattern(2, kAny, kAny, 12), pattern(2),  pattern(-1, 3, 0, 4),
        pattern(9, 0, 0, 3), pattern(2, 4, 0, 4),        pattern(12), pattern(-1)};
    for (const MG3PacketHeader& p : patterns) {
        std::vector<MG3DatabaseObject*> indexed;
        std::vector<MG3DatabaseObject*> scanned;
        // The indexed lookup must give the same objects, in the same order, as a full scan
        // filtered by matches.
        loaded.database.visitMatching(p, indexed);
        loaded.database.visitMatching(p, scanned,
                                      [&](const MG3PacketHeader& h) { return p.matches(h); });
        EXPECT_EQ(indexed, scanned) << p.type() << " " << p.id() << " " << p.imageNumber();
    }
    std::vector<MG3DatabaseObject*> five;
    loaded.database.visitMatching(pattern(2, 3, 0, 5), five);
    // Results come in stream order: blob 5 precedes the wildcard blob, which is stored after image
    // 7. For image 12 the wildcard blob comes first.
    ASSERT_EQ(five.size(), 2u); // its own blob and the stored wildcard
    EXPECT_EQ(five[0]->header().imageNumber(), 5u);
    EXPECT_EQ(five[1]->header().imageNumber(), kAny);

    MG3PacketObject* none = nullptr;
    // Two matches again give success with a null packet.
    EXPECT_EQ(loaded.database.findOne(pattern(2, 3, 0, 5), none), 0);
    EXPECT_EQ(none, nullptr);
    MG3PacketObject* one = nullptr;
    // One match of a kind with no factory gives wrongState.
    EXPECT_EQ(loaded.database.findOne(pattern(9, 0, 0, 5), one), MG3Status::wrongState);
}

// The canonical form of the same packets: what a rewrite must produce.
Bytes canonicalOf(const std::vector<std::pair<PacketHeaderLayout, Bytes>>& packets) {
    Mg3StreamBuilder builder;
    for (auto [l, body] : packets) {
        PacketHeaderLayout canonical;
        canonical.type = l.type;
        canonical.id = l.id;
        canonical.subId = l.subId;
        canonical.imageNumber = l.imageNumber;
        // Options are kept unless optionsPresent is explicitly false. Every other layout field
        // keeps the builder's default encoding.
        canonical.option1 = l.optionsPresent.value_or(true) ? l.option1 : 0;
        canonical.option2 = l.optionsPresent.value_or(true) ? l.option2 : 0;
        builder.packet(canonical, body);
    }
    return builder.bytes();
}

TEST(MG3PacketDatabase, RewriteOfNonCanonicalHeadersIsCanonicalWithIdenticalBodies) {
    mg3test::ImageDescription image;
    image.width = 300;
    image.height = 200;
    image.levels = 2;
    std::vector<std::pair<PacketHeaderLayout, Bytes>> packets;
    // Each packet uses a non-default encoding: length widths of 1, 2 and 4 bytes, a 4-byte id, an
    // extra word, a 2-byte sub-id, an image number marked present, and explicit options.
    PacketHeaderLayout a = packetLayout(1, 0, 0, 0);
    a.lengthWidth = 1;
    a.idWidth = 4;
    a.extraWord = 0x55;
    packets.emplace_back(a, mg3test::headerPacketBody(image));
    PacketHeaderLayout b = packetLayout(2, 3, 0, 0);
    b.lengthWidth = 2;
    b.subIdWidth = 2;
    b.imageNumberPresent = true;
    // 70000 % 251 is 222, so this blob body holds 222 bytes.
    packets.emplace_back(b, mg3test::lengthBlobBody(Bytes(70000 % 251, 7)));
    PacketHeaderLayout c = packetLayout(7, 0, 0, 4);
    c.lengthWidth = 4;
    c.optionsPresent = true;
    packets.emplace_back(c, Bytes(300, 0x77));
    // Kind 9 has no factory, so this packet is never built in either pass.
    PacketHeaderLayout d = packetLayout(9, 70000, 1, 2);
    d.option1 = 5;
    packets.emplace_back(d, Bytes(70000, 0x31));

    Mg3StreamBuilder builder;
    for (const auto& [l, body] : packets)
        builder.packet(l, body);

    // Once with nothing materialised, once with every known kind materialised.
    for (const bool materialise : {false, true}) {
        Loaded loaded(builder.bytes());
        ASSERT_EQ(loaded.status, 0);
        if (materialise) {
            std::vector<MG3PacketObject*> packetsRead;
            // findAll appends, so one vector collects the three packets of known kinds.
            for (const int type : {1, 2, 7})
                ASSERT_EQ(loaded.database.findAll(pattern(type), packetsRead), 0);
            ASSERT_EQ(packetsRead.size(), 3u);
        }
        TestByteStream out;
        ASSERT_EQ(loaded.database.write(out), 0);
        EXPECT_EQ(out.bytes(), canonicalOf(packets)) << "materialised " << materialise;
    }
}

TEST(MG3PacketDatabase, WriteFailuresAreReported) {
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(0, 1), Bytes(200, 1))
        .packet(packetLayout(2, 1), mg3test::lengthBlobBody({1}));
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);
    // The test expects each of these limits to cut the output short, and each must give a non-zero
    // status.
    for (const std::uint64_t limit : {0, 5, 14, 100, 230}) {
        TestByteStream out;
        out.limitWrites(limit);
        EXPECT_NE(loaded.database.write(out), 0) << limit;
    }
}

TEST(MG3PacketDatabase, CopyAndEquality) {
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(2, 1), mg3test::lengthBlobBody({1}))
        .packet(packetLayout(0, 2), {5, 6});
    Loaded loaded(builder.bytes());
    ASSERT_EQ(loaded.status, 0);

    MG3PacketDatabase copy;
    ASSERT_EQ(copy.setUp(), 0);
    ASSERT_EQ(copy.copyFrom(loaded.database), 0);
    EXPECT_FALSE(copy.equals(loaded.database)); // nothing materialised yet
    std::vector<MG3PacketObject*> mine, theirs;
    ASSERT_EQ(copy.findAll(pattern(-1), mine), 0);
    ASSERT_EQ(loaded.database.findAll(pattern(-1), theirs), 0);
    EXPECT_TRUE(copy.equals(loaded.database));
    ASSERT_EQ(mine.size(), 2u);
    // The copy holds its own packets, equal to the source's but not the same objects.
    EXPECT_NE(mine[1], theirs[1]);
    EXPECT_TRUE(static_cast<MG3Packet*>(mine[1])->equals(*static_cast<MG3Packet*>(theirs[1])));

    TestByteStream out;
    ASSERT_EQ(copy.write(out), 0);
    // The source was built with default layouts, so the copy's rewrite reproduces the input bytes.
    EXPECT_EQ(out.bytes(), builder.bytes());
}

TEST(MG3CopyRange, CountedCopyThatEndsEarlyFails) {
    TestByteStream source(Bytes(100000, 3));
    TestByteStream out;
    EXPECT_EQ(copyRange(source, out, 70000), 0);
    EXPECT_EQ(out.bytes().size(), 70000u);
    // Only 30000 bytes remain after the first copy, so a counted copy of 40000 ends early.
    EXPECT_EQ(copyRange(source, out, 40000), MG3Status::readFailure);
    // seek(0, 1) returns to the start, as the full 100000-byte copy that follows shows.
    ASSERT_EQ(source.seek(0, 1), 0);
    TestByteStream all;
    EXPECT_EQ(copyRange(source, all, kCopyToEnd), 0);
    EXPECT_EQ(all.bytes().size(), 100000u);
    ASSERT_EQ(source.seek(0, 1), 0);
    TestByteStream full;
    full.limitWrites(10);
    // A write failure here is reported as MG3Status::failure, unlike the blob fetch, which gives
    // writeFailure.
    EXPECT_EQ(copyRange(source, full, 100), MG3Status::failure);
}

// A container kind for the tests: a one-byte count, then child packets.
class TestContainerPacket final : public MG3PacketObject {
public:
    static constexpr int kType = 11;
    using MG3PacketObject::MG3PacketObject;
    // Clones only the header; the children are not copied.
    std::unique_ptr<MG3PacketObject> clone() const override {
        return std::make_unique<TestContainerPacket>(header());
    }
    // Marks the kind as holding child packets after its own body.
    bool isContainer() const override { return true; }
};

class TestContainerReader final : public MG3PacketReader {
public:
    explicit TestContainerReader(TestContainerPacket&) {}
    // Reads the count byte and ignores it, leaving the bytes after it for the child packets.
    int read(MG3StreamIO& io, std::uint64_t) override {
        std::uint8_t count = 0;
        return io.readUInt8(count) ? 0 : MG3Status::readFailure;
    }
};

class TestContainerWriter final : public MG3PacketWriter {
public:
    explicit TestContainerWriter(TestContainerPacket&) {}
    // Always writes a count of 2, matching the two children used in the test.
    int write(MG3StreamIO& io) override { return io.writeUInt8(2) ? 0 : MG3Status::writeFailure; }
};

TEST(MG3PacketDatabase, ContainerPacketsLoadTheirChildren) {
    // The body is the count byte 2 followed by two child packets.
    Mg3StreamBuilder inner(Bytes{2});
    inner.packet(packetLayout(2, 5, 0, 1), mg3test::lengthBlobBody({1, 2}));
    inner.packet(packetLayout(0, 6, 0, 1), {9});
    const Bytes body = inner.bytes();
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(11, 1), body)
        .packet(packetLayout(2, 5, 0, 1), mg3test::lengthBlobBody({3}));

    Loaded loaded(builder.bytes());
    // Registered after the stream was loaded. The kind is built only when used, so a factory added
    // late still serves it.
    loaded.database.registerFactory(
        std::make_unique<
            MG3KindFactory<11, TestContainerPacket, TestContainerReader, TestContainerWriter>>());
    ASSERT_EQ(loaded.status, 0);
    ASSERT_EQ(loaded.database.objects().size(), 2u);
    MG3PacketObject* container = nullptr;
    // Resolving the container also loads its children, and the container does not own them.
    ASSERT_EQ(loaded.database.objects()[0]->resolve(container, true), 0);
    ASSERT_EQ(container->children().size(), 2u);
    EXPECT_FALSE(container->ownsChildren());
    MG3PacketObject* again = nullptr;
    // A second resolve does not add the children again.
    ASSERT_EQ(loaded.database.objects()[0]->resolve(again, true), 0);
    EXPECT_EQ(container->children().size(), 2u);

    // Children are found by queries, in depth-first order.
    std::vector<MG3DatabaseObject*> blobs;
    // Queries reach children too. The child blob comes before the top-level blob of the same key
    // and has the container as its parent.
    loaded.database.visitMatching(pattern(2, 5), blobs);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0]->parent(), loaded.database.objects()[0].get());

    TestByteStream out;
    // When written back, the container's body is its count followed by its children in canonical
    // form.
    ASSERT_EQ(loaded.database.write(out), 0);
    EXPECT_EQ(out.bytes(),
              canonicalOf({{packetLayout(11, 1),
                            Mg3StreamBuilder(Bytes{2})
                                .packet(packetLayout(2, 5, 0, 1), mg3test::lengthBlobBody({1, 2}))
                                .packet(packetLayout(0, 6, 0, 1), {9})
                                .bytes()},
                           {packetLayout(2, 5, 0, 1), mg3test::lengthBlobBody({3})}}));
}

TEST(MG3PacketDatabase, ContainerChildrenMustStayInsideTheirParent) {
    PacketHeaderLayout longChild = packetLayout(0, 6);
    // The child header claims 50 bytes, yet only three follow inside the parent. The next packet's
    // 60 bytes would cover the claim, so the limit checked is the parent's end, not the stream's.
    longChild.lengthField = 50;
    Mg3StreamBuilder inner(Bytes{1});
    inner.raw(mg3test::encodePacketHeader(longChild, 0));
    inner.raw({1, 2, 3});
    Mg3StreamBuilder builder;
    builder.packet(packetLayout(11, 1), inner.bytes()).packet(packetLayout(0, 7), Bytes(60, 0));
    Loaded loaded(builder.bytes());
    loaded.database.registerFactory(
        std::make_unique<
            MG3KindFactory<11, TestContainerPacket, TestContainerReader, TestContainerWriter>>());
    // Loading succeeds because children are read only when the container is resolved.
    ASSERT_EQ(loaded.status, 0);
    MG3PacketObject* container = nullptr;
    EXPECT_EQ(loaded.database.objects()[0]->resolve(container, true), MG3Status::readFailure);
}

} // namespace
