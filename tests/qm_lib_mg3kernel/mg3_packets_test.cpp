// Packet kinds: blobs, length blobs, ranges, plane sets and header packets.
#include "mg3_blob_packets.h"
#include "mg3_header_packet.h"
#include "mg3_object_node.h"
#include "mg3_planeset_packet.h"
#include "mg3_range_packet.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "mg3_stream_io.h"
#include "qm_exception.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::ImageDescription;
using mg3test::TestByteStream;

// As a body length, this means the body runs to the end of the stream.
constexpr std::uint64_t kToEnd = MG3PacketHeader::kLengthToEnd;

// Reads a body through the factory's reader, from offset bodyStart of bytes.
template <class Factory>
int readBody(MG3PacketObject& packet, const Bytes& bytes, std::uint64_t bodyStart,
             std::uint64_t bodyLength) {
    TestByteStream stream(bytes);
    EXPECT_EQ(stream.seek(static_cast<std::int64_t>(bodyStart), 1), 0);
    MG3StreamIO io(stream);
    // The factory makes a reader tied to packet, and the read fills packet in place.
    const std::unique_ptr<MG3PacketReader> reader = Factory().createReader(packet);
    EXPECT_NE(reader, nullptr);
    return reader->read(io, bodyLength);
}

// Only type and option bytes vary. Id is 1, and sub-id and image number are 0.
MG3PacketHeader headerOf(int type, std::uint8_t option1 = 0, std::uint8_t option2 = 0) {
    return MG3PacketHeader(type, 1, 0, 0, option1, option2);
}

// From offset 2, kToEnd takes all 5 remaining bytes and a length of 3 takes three. A length of 6
// runs one byte past the stream and fails.
TEST(MG3BlobPacket, BodyRunningToTheEndTakesEveryRemainingByte) {
    const Bytes bytes = {9, 9, 1, 2, 3, 4, 5};
    MG3BlobPacket blob(headerOf(0));
    EXPECT_EQ(readBody<MG3BlobPacketFactory>(blob, bytes, 2, kToEnd), 0);
    EXPECT_EQ(blob.data(), (Bytes{1, 2, 3, 4, 5}));

    MG3BlobPacket counted(headerOf(0));
    EXPECT_EQ(readBody<MG3BlobPacketFactory>(counted, bytes, 2, 3), 0);
    EXPECT_EQ(counted.data(), (Bytes{1, 2, 3}));

    MG3BlobPacket shortBody(headerOf(0));
    EXPECT_EQ(readBody<MG3BlobPacketFactory>(shortBody, bytes, 2, 6), MG3Status::readFailure);
}

// The body is a 4-byte stored length followed by the data, so three data bytes make a body length
// of 7. A stored length must fit both the stream and the packet's body length. Too few bytes for
// the length itself fails too.
TEST(MG3LengthBlobPacket, LengthMustFitInsideItsBody) {
    const struct {
        Bytes body;
        std::uint64_t bodyLength;
        int status;
        Bytes data;
    } cases[] = {
        {mg3test::lengthBlobBody({}), 4, 0, {}},
        {mg3test::lengthBlobBody({7, 8, 9}), 7, 0, {7, 8, 9}},
        {mg3test::lengthBlobBody({7, 8, 9}), kToEnd, 0, {7, 8, 9}},
        // Stored length beyond the stream.
        {mg3test::lengthBlobBody({7, 8}, 3), 6, MG3Status::readFailure, {}},
        // Stored length beyond the packet body, though the stream has bytes.
        {mg3test::lengthBlobBody({7, 8, 9, 10}, 3), 6, MG3Status::readFailure, {}},
        // A huge stored length is refused before anything is allocated.
        {mg3test::lengthBlobBody({1}, 0xFFFFFFF0u), 5, MG3Status::readFailure, {}},
        {Bytes{0, 0, 0}, 3, MG3Status::readFailure, {}},
    };
    for (const auto& c : cases) {
        Bytes bytes = c.body;
        // Three 0xEE bytes act as the next packet. An overlong stored length that used them would
        // be wrongly accepted.
        bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE}); // the next packet
        // With kToEnd, trailing bytes would count as body, so they are left off.
        if (c.bodyLength == kToEnd)
            bytes = c.body;
        MG3LengthBlobPacket blob(headerOf(2));
        EXPECT_EQ(readBody<MG3LengthBlobPacketFactory>(blob, bytes, 0, c.bodyLength), c.status)
            << testing::PrintToString(c.body);
        if (c.status == 0) {
            EXPECT_EQ(blob.data(), c.data);
        }
    }
}

TEST(MG3BytesPackets, EqualityComparesEveryByteAndTheKind) {
    const auto blob = [](int type, const Bytes& data) -> std::unique_ptr<MG3BytesPacket> {
        std::unique_ptr<MG3BytesPacket> packet;
        if (type == 0)
            packet = std::make_unique<MG3BlobPacket>(headerOf(0));
        else
            packet = std::make_unique<MG3LengthBlobPacket>(headerOf(2));
        packet->buffer() = data;
        return packet;
    };
    // Bytes after a zero byte still count, lengths must match, and a blob never equals a length
    // blob with the same data.
    EXPECT_FALSE(blob(2, {0x41, 0x42, 0x00, 0x58})->equals(*blob(2, {0x41, 0x42, 0x00, 0x59})));
    EXPECT_FALSE(blob(2, {0x41, 0x42, 0x58})->equals(*blob(2, {0x41, 0x42, 0x59})));
    EXPECT_FALSE(blob(2, {0x41, 0x42})->equals(*blob(2, {0x41, 0x42, 0x00})));
    EXPECT_TRUE(blob(2, {0x41, 0x00, 0x58})->equals(*blob(2, {0x41, 0x00, 0x58})));
    EXPECT_FALSE(blob(0, {1})->equals(*blob(2, {1})));

    const auto original = blob(0, {5, 0, 6});
    // The clone carries the header too, so its id is still 1.
    const auto copy = original->clone();
    EXPECT_TRUE(original->equals(dynamic_cast<const MG3Packet&>(*copy)));
    EXPECT_EQ(copy->header().id(), 1u);
}

TEST(MG3BytesPackets, WritersReportShortWrites) {
    MG3BlobPacket blob(headerOf(0));
    blob.buffer() = {1, 2, 3, 4};
    MG3LengthBlobPacket lengthBlob(headerOf(2));
    lengthBlob.buffer() = {1, 2, 3, 4};

    TestByteStream out;
    MG3StreamIO io(out);
    EXPECT_EQ(MG3BlobPacketFactory().createWriter(blob)->write(io), 0);
    EXPECT_EQ(MG3LengthBlobPacketFactory().createWriter(lengthBlob)->write(io), 0);
    // The blob writes only its data. The length blob writes a 4-byte big-endian length (0, 0, 0,
    // 4) before the data.
    EXPECT_EQ(out.bytes(), (Bytes{1, 2, 3, 4, 0, 0, 0, 4, 1, 2, 3, 4}));

    for (const std::uint64_t limit : {0, 3, 6}) {
        TestByteStream full;
        full.limitWrites(limit);
        MG3StreamIO fullIo(full);
        // The plain blob needs 4 bytes, so only caps below 4 make it fail. The length blob needs
        // 8, so every cap tried fails it.
        if (limit < 4) {
            EXPECT_EQ(MG3BlobPacketFactory().createWriter(blob)->write(fullIo),
                      MG3Status::writeFailure);
        }
        EXPECT_EQ(MG3LengthBlobPacketFactory().createWriter(lengthBlob)->write(fullIo),
                  MG3Status::writeFailure);
    }
}

TEST(MG3PacketFactory, ServesOnlyItsOwnKind) {
    MG3BlobPacketFactory blobs;
    // accepts() decides by type alone: type 0 passes with any id, sub-id and image number. For a
    // packet of another kind, both createReader and createWriter give null.
    EXPECT_TRUE(blobs.accepts(MG3PacketHeader(0, 5, 6, 7, 0, 0)));
    EXPECT_FALSE(blobs.accepts(MG3PacketHeader(2, 5, 6, 7, 0, 0)));
    MG3LengthBlobPacket other(headerOf(2));
    EXPECT_EQ(blobs.createReader(other), nullptr);
    EXPECT_EQ(blobs.createWriter(other), nullptr);
    // The made packet is a blob and keeps the header's fields, here sub-id 6.
    const auto made = blobs.createPacket(MG3PacketHeader(0, 5, 6, 7, 0, 0));
    EXPECT_NE(dynamic_cast<MG3BlobPacket*>(made.get()), nullptr);
    EXPECT_EQ(made->header().subId(), 6u);
}

TEST(MG3RangePacket, NamesItsBodyAsAByteRange) {
    const Bytes bytes(1600, 0x55);
    MG3RangePacket range(headerOf(7));
    // A range packet stores only where its body lies: offset 1000 with length 500 gives 1000 to
    // 1500. kToEnd ends at the stream size, 1600.
    EXPECT_EQ(readBody<MG3RangePacketFactory>(range, bytes, 1000, 500), 0);
    EXPECT_EQ(range.start(), 1000u);
    EXPECT_EQ(range.end(), 1500u);

    MG3RangePacket toEnd(headerOf(7));
    EXPECT_EQ(readBody<MG3RangePacketFactory>(toEnd, bytes, 1000, kToEnd), 0);
    EXPECT_EQ(toEnd.end(), 1600u);

    MG3RangePacket same(headerOf(7));
    // Equality compares both ends, so an end of 1501 makes the packets differ.
    same.setRange(1000, 1500, nullptr);
    EXPECT_TRUE(range.equals(same));
    EXPECT_TRUE(range.equals(dynamic_cast<const MG3Packet&>(*range.clone())));
    same.setRange(1000, 1501, nullptr);
    EXPECT_FALSE(range.equals(same));
}

TEST(MG3RangePacket, WriterCopiesTheEmbeddedBytes) {
    TestByteStream source(Bytes{0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_EQ(source.seek(6, 1), 0);
    MG3RangePacket range(headerOf(7));
    // The writer copies bytes 2 to 4, with the end of 5 left out. It puts the source back at its
    // earlier position, 6.
    range.setRange(2, 5, &source);
    TestByteStream out;
    MG3StreamIO io(out);
    EXPECT_EQ(MG3RangePacketFactory().createWriter(range)->write(io), 0);
    EXPECT_EQ(out.bytes(), (Bytes{2, 3, 4}));
    EXPECT_EQ(source.tell(), 6);
}

TEST(MG3PlanesetPacket, ReadsItsFixedBody) {
    const Bytes prefix(5, 0xCC);
    // Each body follows a 5-byte prefix, so every read starts mid-stream.
    const auto read = [&](const Bytes& body, MG3PlanesetPacket& packet) {
        Bytes bytes = prefix;
        bytes.insert(bytes.end(), body.begin(), body.end());
        return readBody<MG3PlanesetPacketFactory>(packet, bytes, prefix.size(), body.size());
    };

    MG3PlanesetPacket inline0(headerOf(4));
    EXPECT_EQ(inline0.kind(), 4);
    // The packet's kind starts as the header type, 4, and the body replaces it.
    EXPECT_EQ(read(mg3test::planesetBody(5, 0, 0x0102030405060708u), inline0), 0);
    EXPECT_EQ(inline0.orderingFlags(), 5);
    EXPECT_EQ(inline0.kind(), 0);
    EXPECT_EQ(inline0.planesetValue(), 0x0102030405060708u);

    MG3PlanesetPacket narrow(headerOf(4, 0, 0));
    // With option bytes 0 and 0, the offset 0xFFFFFFF0 is read as 4 bytes and sign-extended to
    // -16.
    EXPECT_EQ(read(mg3test::planesetBody(1, 2, 9, 0xFFFFFFF0u, 4), narrow), 0);
    EXPECT_EQ(narrow.dataOffset(), -16);

    MG3PlanesetPacket wide(headerOf(4, 0, 1));
    // Option byte 2 set to 1 reads an 8-byte offset instead.
    EXPECT_EQ(read(mg3test::planesetBody(2, 2, 9, 0x123456789Au, 8), wide), 0);
    EXPECT_EQ(wide.dataOffset(), 0x123456789A);

    MG3PlanesetPacket truncated(headerOf(4));
    // A body without its offset fails to read. Option byte 1 of 1 or option byte 2 of 2 is
    // refused.
    EXPECT_EQ(read(mg3test::planesetBody(1, 2, 9), truncated), MG3Status::readFailure);
    for (const auto& [option1, option2] : {std::pair{1, 0}, std::pair{0, 2}}) {
        MG3PlanesetPacket refused(headerOf(4, option1, option2));
        EXPECT_EQ(read(mg3test::planesetBody(1, 0, 9), refused), MG3Status::unsupportedStream);
    }

    MG3PlanesetPacket other(headerOf(4));
    // A fresh packet differs from the one that was read, but a clone equals it.
    EXPECT_FALSE(inline0.equals(other));
    EXPECT_TRUE(inline0.equals(dynamic_cast<const MG3Packet&>(*inline0.clone())));
}

TEST(MG3PlanesetPacket, StoresItsOwnHeaderPosition) {
    mg3test::PacketHeaderLayout layout;
    layout.type = 4;
    layout.id = 1;
    const Bytes body = mg3test::planesetBody(1, 0, 0);
    mg3test::Mg3StreamBuilder builder;
    builder.packet(layout, body);
    const auto& placement = builder.placements().front();

    TestByteStream stream(builder.bytes());
    // The header is read at its real place in the stream, so the reader can record where the
    // packet began.
    ASSERT_EQ(stream.seek(static_cast<std::int64_t>(placement.headerStart), 1), 0);
    MG3StreamIO io(stream);
    MG3PacketHeader header;
    std::uint64_t length = 0;
    ASSERT_EQ(header.read(io, length), 0);
    MG3PlanesetPacket packet(header);
    EXPECT_EQ(MG3PlanesetPacketFactory().createReader(packet)->read(io, length), 0);
    EXPECT_EQ(packet.headerPosition(), placement.headerStart);
}

TEST(MG3PlanesetPacket, WriterIsNotProvided) {
    MG3PlanesetPacket packet(headerOf(4));
    TestByteStream out;
    MG3StreamIO io(out);
    // The planeset writer throws UnimplementedException. Its text must name the writer unit and
    // carry a number.
    try {
        MG3PlanesetPacketFactory().createWriter(packet)->write(io);
        FAIL() << "no exception";
    } catch (const UnimplementedException& e) {
        const std::string text = e.text();
        EXPECT_NE(text.find("mg3_planesetPacketWriter"), std::string::npos) << text;
        EXPECT_NE(text.find("57"), std::string::npos) << text;
    }
}

TEST(MG3ObjectNode, TreeLinksAndOwnership) {
    auto root = std::make_unique<MG3ObjectNode>();
    auto* a = new MG3ObjectNode;
    auto* b = new MG3ObjectNode;
    auto* c = new MG3ObjectNode;
    root->addChild(a);
    root->addChild(b);
    a->addChild(c);
    EXPECT_EQ(c->parent(), a);

    std::vector<MG3ObjectNode*> order;
    // visit walks depth first, parent before children, and stops at the first nonzero result,
    // which it returns. Since c returns 5, b is never visited.
    EXPECT_EQ(root->visit([&](MG3ObjectNode& node) {
        order.push_back(&node);
        return &node == c ? 5 : 0;
    }),
              5);
    EXPECT_EQ(order, (std::vector<MG3ObjectNode*>{root.get(), a, c}));

    // removeDescendant detaches c, clearing its parent. A second call finds nothing and returns
    // false.
    EXPECT_TRUE(root->removeDescendant(c));
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_FALSE(root->removeDescendant(c));
    delete c;

    // Deleting b directly takes it out of root's child list.
    delete b; // leaves its parent's list
    EXPECT_EQ(root->children(), (std::vector<MG3ObjectNode*>{a}));

    MG3ObjectNode borrowed;
    MG3ObjectNode keeper;
    keeper.setOwnsChildren(false);
    keeper.addChild(&borrowed);
    // keeper does not delete borrowed; destruction order is checked by ASan.
}

// This is a 1000 by 600 image with two levels and 64-pixel blocks.
ImageDescription description1000x600() {
    ImageDescription d;
    d.width = 1000;
    d.height = 600;
    d.levels = 2;
    d.blockSize = 64;
    return d;
}

struct HeaderRead {
    int status;
    std::unique_ptr<MG3HeaderPacket> packet;
};

// The body is read as a type-1 packet with the given option bytes and image number. imageInfo
// reports that image number back.
HeaderRead readHeaderPacket(const Bytes& body, std::uint8_t option1 = 0, std::uint8_t option2 = 0,
                            std::uint32_t imageNumber = 4) {
    HeaderRead result;
    result.packet =
        std::make_unique<MG3HeaderPacket>(MG3PacketHeader(1, 0, 0, imageNumber, option1, option2));
    result.status = readBody<MG3HeaderPacketFactory>(*result.packet, body, 0, body.size());
    return result;
}

TEST(MG3HeaderPacket, SubbandTableOf1000x600WithTwoLevels) {
    // Two levels give 9 subbands: five at 250 by 150 (1000 and 600 halved twice) and four at 500
    // by 300. With 64-pixel blocks these need 4 by 3 and 8 by 5 blocks, so there are 5×12 + 4×40 =
    // 220 in all.
    const HeaderRead r = readHeaderPacket(mg3test::headerPacketBody(description1000x600()));
    ASSERT_EQ(r.status, 0);
    const MG3ImageInfo& info = *r.packet->imageInfo();
    EXPECT_EQ(info.imageNumber(), 4u);
    ASSERT_EQ(info.subbandCount(), 9u);
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{250, 150}, {250, 150}, {250, 150},
                                                             {250, 150}, {250, 150}, {500, 300},
                                                             {500, 300}, {500, 300}, {500, 300}};
    for (unsigned s = 0; s < 9; ++s) {
        EXPECT_EQ(info.subband(s).width, sizes[s].first) << s;
        EXPECT_EQ(info.subband(s).height, sizes[s].second) << s;
        EXPECT_EQ(info.subband(s).blocksHigh, s < 5 ? 3u : 5u);
        EXPECT_EQ(info.subband(s).blocksWide, s < 5 ? 4u : 8u);
    }
    EXPECT_EQ(info.totalBlocks(), 220u);
    EXPECT_EQ(info.dataType(), 5);
    EXPECT_EQ(info.valueBits(), 8u);
    EXPECT_EQ(info.bytesPerSample(), 1u);
    // Without a rectangle, the rectangle spans the whole image: 0 to 999 and 0 to 599.
    EXPECT_FALSE(info.hasRectangle());
    EXPECT_EQ(info.rectangle().x1, 999);
    EXPECT_EQ(info.rectangle().y1, 599);

    std::uint32_t w = 0, h = 0, row = 0, column = 0;
    // Row 2, column 3 of subband 1 is its last block: 250 - 3×64 = 58 wide and 150 - 2×64 = 22
    // high. Block (0, 0) is a full 64 by 64.
    info.blockExtent(1, info.blockIndex(1, 2, 3), w, h);
    EXPECT_EQ(w, 58u);
    EXPECT_EQ(h, 22u);
    info.blockExtent(1, info.blockIndex(1, 0, 0), w, h);
    EXPECT_EQ(w, 64u);
    EXPECT_EQ(h, 64u);
    // Subband 5 is 8 blocks wide, so block 13 = 1×8 + 5 is at row 1, column 5.
    info.blockPosition(5, 13, row, column);
    EXPECT_EQ(row, 1u);
    EXPECT_EQ(column, 5u);
}

TEST(MG3HeaderPacket, SmallAndFlatImages) {
    ImageDescription d;
    d.width = 5;
    d.height = 3;
    d.levels = 1;
    d.blockSize = 2;
    // Each level adds four subbands to one base, giving 9 for two levels, 5 for one and 1 for
    // none. An odd size splits unevenly: 5 gives 3 and 2, and 3 gives 2 and 1.
    const HeaderRead small = readHeaderPacket(mg3test::headerPacketBody(d));
    ASSERT_EQ(small.status, 0);
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {
        {3, 2}, {3, 2}, {2, 2}, {3, 1}, {2, 1}};
    for (unsigned s = 0; s < 5; ++s) {
        EXPECT_EQ(small.packet->imageInfo()->subband(s).width, sizes[s].first) << s;
        EXPECT_EQ(small.packet->imageInfo()->subband(s).height, sizes[s].second) << s;
    }

    d.levels = 0;
    // With no levels, the one subband is the full 5 by 3 image. At block size 2 that needs 3 by 2
    // blocks.
    const HeaderRead flat = readHeaderPacket(mg3test::headerPacketBody(d));
    ASSERT_EQ(flat.status, 0);
    ASSERT_EQ(flat.packet->imageInfo()->subbandCount(), 1u);
    EXPECT_EQ(flat.packet->imageInfo()->subband(0).width, 5u);
    EXPECT_EQ(flat.packet->imageInfo()->totalBlocks(), 3u * 2u);
}

TEST(MG3HeaderPacket, RectangleAndFlagWord) {
    ImageDescription d = description1000x600();
    d.flags = 0x8006;
    d.rectangle = ImageDescription::Rectangle{10, 20, 109, 219, 1};
    // The flag word is kept exactly as read. The rectangle record supplies level offset 1.
    const HeaderRead r = readHeaderPacket(mg3test::headerPacketBody(d));
    ASSERT_EQ(r.status, 0);
    const MG3ImageInfo& info = *r.packet->imageInfo();
    EXPECT_TRUE(info.hasRectangle());
    EXPECT_EQ(info.rectangle().x0, 10);
    EXPECT_EQ(info.rectangle().y1, 219);
    EXPECT_EQ(info.levelOffset(), 1);
    EXPECT_TRUE(info.wideTokens());
    EXPECT_EQ(r.packet->flags(), 0x8006u);
    EXPECT_FALSE(r.packet->extended());

    const struct {
        std::uint64_t flags;
        std::uint8_t width;
    } widths[] = {{0x00, 0}, {0x08, 0}, {0x28, 1}, {0x18, 2}, {0x38, 4}, {0x30, 0}};
    // Only 0x28, 0x18 and 0x38 give a nonzero token width (1, 2 and 4). 0x08 alone or 0x30 alone
    // gives 0. None of these flag words set wideTokens.
    for (const auto& w : widths) {
        ImageDescription t = description1000x600();
        t.flags = w.flags;
        const HeaderRead tr = readHeaderPacket(mg3test::headerPacketBody(t));
        ASSERT_EQ(tr.status, 0);
        EXPECT_EQ(tr.packet->imageInfo()->tokenValueWidth(), w.width) << w.flags;
        EXPECT_FALSE(tr.packet->imageInfo()->wideTokens());
    }
}

TEST(MG3HeaderPacket, RefusedDescriptions) {
    // Each refused case changes the valid 1000 by 600 description in one place only.
    const auto with = [](auto change) {
        ImageDescription d = description1000x600();
        change(d);
        return mg3test::headerPacketBody(d);
    };
    const std::uint32_t huge = 0xFFFFFFFFu;
    const struct {
        const char* what;
        Bytes body;
        int status;
    } cases[] = {
        {"bits 12", with([](auto& d) { d.bitsPerSample = 12; }), 2001},
        {"class 0", with([](auto& d) { d.classByte = 0; }), 2001},
        {"class 6", with([](auto& d) { d.classByte = 6; }), 2001},
        {"flag bit 0", with([](auto& d) { d.flags |= 1; }), 2006},
        {"flag bit 6", with([](auto& d) { d.flags |= 1u << 6; }), 2006},
        {"flag bit 9", with([](auto& d) { d.flags |= 1u << 9; }), 2006},
        {"flag bit 17", with([](auto& d) { d.flags |= 1u << 17; }), 2006},
        {"flag bit 40", with([](auto& d) { d.flags |= std::uint64_t{1} << 40; }), 2006},
        {"64 levels", with([](auto& d) { d.levels = 64; }), 2006},
        {"block size 0", with([](auto& d) { d.blockSize = 0; }), 2006},
        {"x1 < x0", with([](auto& d) {
             d.flags |= ImageDescription::kRectangleFlag;
             d.rectangle = ImageDescription::Rectangle{10, 0, 9, 5, 0};
         }),
         2006},
        {"y1 < y0", with([](auto& d) {
             d.flags |= ImageDescription::kRectangleFlag;
             d.rectangle = ImageDescription::Rectangle{0, 10, 5, 9, 0};
         }),
         2006},
        {"rectangle flag without the record",
         with([](auto& d) { d.flags |= ImageDescription::kRectangleFlag; }), 2001},
        {"blocks beyond 32 bits", with([&](auto& d) {
             // Blocks of one pixel over 0xFFFFFFFF by 0xFFFFFFFF would need a block count that
             // does not fit 32 bits.
             d.width = huge;
             d.height = huge;
             d.blockSize = 1;
             d.levels = 0;
         }),
         2006},
        {"truncated", Bytes(20, 0), 2001},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readHeaderPacket(c.body).status, c.status) << c.what;

    // A nonzero option byte of either kind makes an otherwise valid body fail.
    EXPECT_EQ(readHeaderPacket(with([](auto&) {}), 1, 0).status, 2001);
    EXPECT_EQ(readHeaderPacket(with([](auto&) {}), 0, 1).status, 2001);

    // Block counts past 16 bits are kept whole.
    const HeaderRead wide = readHeaderPacket(with([](auto& d) {
        d.width = 200000;
        d.height = 3;
        d.blockSize = 1;
        d.levels = 0;
    }));
    ASSERT_EQ(wide.status, 0);
    EXPECT_EQ(wide.packet->imageInfo()->subband(0).blocksWide, 200000u);
    EXPECT_EQ(wide.packet->imageInfo()->totalBlocks(), 600000u);
}

TEST(MG3HeaderPacket, BitsPerSampleGiveTheDataTypes) {
    // The data type follows the sample bits, and valueBits echoes them, so 15-bit samples are not
    // reported as 16.
    const std::pair<std::uint8_t, std::int32_t> cases[] = {{8, 5}, {15, 8}, {16, 7}};
    for (const auto& [bits, type] : cases) {
        ImageDescription d = description1000x600();
        d.bitsPerSample = bits;
        const HeaderRead r = readHeaderPacket(mg3test::headerPacketBody(d));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.packet->imageInfo()->dataType(), type);
        EXPECT_EQ(r.packet->imageInfo()->valueBits(), bits);
    }
}

TEST(MG3HeaderPacket, WritesWhatItReadAndThrowsWhenExtended) {
    ImageDescription d = description1000x600();
    d.flags = 0x8006;
    d.bitsPerSample = 15;
    d.wrapFlag = 0x01020304;
    d.rectangle = ImageDescription::Rectangle{-3, 20, 109, 219, 1};
    const Bytes body = mg3test::headerPacketBody(d);
    // A negative rectangle x0 and a nonzero wrap word are included, so the writer must reproduce
    // every field byte for byte.
    const HeaderRead r = readHeaderPacket(body);
    ASSERT_EQ(r.status, 0);

    TestByteStream out;
    MG3StreamIO io(out);
    EXPECT_EQ(MG3HeaderPacketFactory().createWriter(*r.packet)->write(io), 0);
    EXPECT_EQ(out.bytes(), body);

    const auto copy = r.packet->clone();
    EXPECT_TRUE(r.packet->equals(dynamic_cast<const MG3Packet&>(*copy)));
    // The clone equals the original but has its own image info, not a shared pointer.
    EXPECT_NE(static_cast<MG3HeaderPacket&>(*copy).imageInfo(), r.packet->imageInfo());

    // The extended flag counts in equals and makes the writer throw.
    r.packet->setExtended(true);
    EXPECT_FALSE(r.packet->equals(dynamic_cast<const MG3Packet&>(*copy)));
    TestByteStream extended;
    MG3StreamIO extendedIo(extended);
    try {
        MG3HeaderPacketFactory().createWriter(*r.packet)->write(extendedIo);
        FAIL() << "no exception";
    } catch (const UnimplementedException& e) {
        const std::string text = e.text();
        EXPECT_NE(text.find("mg3_headerPacketWriter"), std::string::npos) << text;
        EXPECT_NE(text.find("191"), std::string::npos) << text;
    }
    // The extended stream still holds as many bytes as the body before the throw.
    EXPECT_EQ(extended.bytes().size(), body.size());

    TestByteStream full;
    // A 10-byte cap is too small for the body, so the write reports writeFailure.
    full.limitWrites(10);
    MG3StreamIO fullIo(full);
    r.packet->setExtended(false);
    EXPECT_EQ(MG3HeaderPacketFactory().createWriter(*r.packet)->write(fullIo),
              MG3Status::writeFailure);
}

TEST(MG3HeaderPacket, NewPacketsAndImageInfoOwnership) {
    MG3HeaderPacket packet(headerOf(1));
    // A new header packet starts with flags 6. Setting image info that has a rectangle adds
    // kRectangleFlag, and setExtended turns only kExtendedFlag on and off.
    EXPECT_EQ(packet.flags(), 6u);
    MG3ImageInfo::Fields fields;
    fields.width = 10;
    fields.height = 10;
    fields.blockSize = 4;
    fields.hasRectangle = true;
    fields.rectangle = {1, 1, 5, 5};
    packet.setImageInfo(new MG3ImageInfo(fields), true);
    EXPECT_EQ(packet.flags(), 6u | MG3HeaderPacket::kRectangleFlag);
    packet.setExtended(true);
    EXPECT_EQ(packet.flags() & MG3HeaderPacket::kExtendedFlag, MG3HeaderPacket::kExtendedFlag);
    packet.setExtended(false);
    EXPECT_EQ(packet.flags() & MG3HeaderPacket::kExtendedFlag, 0u);

    MG3ImageInfo borrowed(fields);
    MG3HeaderPacket other(headerOf(1));
    other.setImageInfo(&borrowed, false);
    EXPECT_TRUE(borrowed.equals(*packet.imageInfo()));
    // The level offset counts in equals, so changing it alone makes the infos differ.
    fields.levelOffset = 1;
    EXPECT_FALSE(MG3ImageInfo(fields).equals(borrowed));
}

} // namespace
