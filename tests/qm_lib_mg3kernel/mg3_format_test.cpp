// File header, data types and packet headers of generation-3 streams.
#include "mg3_packet_header.h"
#include "mg3_status.h"
#include "mg3_stream_builder.h"
#include "mg3_stream_io.h"
#include "mg3_types.h"
#include "mg3_version.h"
#include "qm_exception.h"
#include "test_byte_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Quillmark;
using mg3test::Bytes;
using mg3test::PacketHeaderLayout;
using mg3test::TestByteStream;

// Each type code maps to a storage size, a count of value-carrying bits and a signedness flag.
// Code 0 takes no storage, and code 14 stores 64 bits but carries 48. isSignedType accepts code 15
// without throwing, unlike the size queries in the next test.
TEST(MG3Types, SizesAndSignsFollowTheCodes) {
    EXPECT_EQ(storageBytes(3), 3u);
    EXPECT_EQ(storageBytes(13), 4u);
    EXPECT_EQ(storageBytes(0), 0u);
    EXPECT_EQ(valueBits(8), 15u);
    EXPECT_TRUE(isSignedType(8));
    EXPECT_FALSE(isSignedType(7));
    EXPECT_EQ(storageBits(14), 64u);
    EXPECT_EQ(valueBits(14), 48u);
    EXPECT_FALSE(isSignedType(15));
}

TEST(MG3Types, CodesAbove14ThrowWithTheirLine) {
    // Returns the text of the UnimplementedException the call throws, or an empty string when that
    // text is null. If nothing is thrown it returns "no exception", so the find checks below fail
    // instead of the test crashing.
    const auto textOf = [](auto call) -> std::string {
        try {
            call();
        } catch (const UnimplementedException& e) {
            return e.text() != nullptr ? e.text() : "";
        }
        return "no exception";
    };
    // Code 15 is refused. The text must name the source unit and carry a number. storageBytes(20)
    // reports the same number as storageBits(15), while valueBits(15) reports another, so each
    // query's own throw is told apart.
    const std::string bits = textOf([] { storageBits(15); });
    EXPECT_NE(bits.find("mg3_types"), std::string::npos) << bits;
    EXPECT_NE(bits.find("84"), std::string::npos) << bits;
    EXPECT_NE(textOf([] { storageBytes(20); }).find("84"), std::string::npos);
    EXPECT_NE(textOf([] { valueBits(15); }).find("119"), std::string::npos);
}

// Status 0 means accepted. A second value of 1 or a third of 27 is refused. A first value of 4 is
// still accepted. Build 114 is refused, but 0x80 and 0xFF pass because, read as signed, they are
// negative and so not above 113. An upper-case magic is refused, and the 7-byte header is too
// short to read.
TEST(MG3Version, AcceptanceOfFileHeaders) {
    const struct {
        Bytes header;
        int status;
    } cases[] = {
        {mg3test::fileHeader(3, 0, 26, 113), 0},
        {mg3test::fileHeader(3, 0, 26, 0), 0},
        {mg3test::fileHeader(3, 0, 26, 112), 0},
        {mg3test::fileHeader(3, 0, 26, 114), 2006},
        {mg3test::fileHeader(3, 1, 26, 113), 2006},
        {mg3test::fileHeader(3, 0, 27, 0), 2006},
        {mg3test::fileHeader(4, 0, 26, 5), 0},    // major not compared
        {mg3test::fileHeader(3, 0, 26, 0x80), 0}, // build compared signed
        {mg3test::fileHeader(3, 0, 26, 0xFF), 0},
        {mg3test::fileHeader(3, 0, 26, 113, "MSID"), 2006},
        {Bytes{'m', 's', 'i', 'd', 3, 0, 26}, 2001},
    };
    for (const auto& c : cases) {
        TestByteStream stream(c.header);
        // The version is seeded with 9s, so a read that leaves it alone can be seen afterwards.
        MG3Version version(9, 9, 9, 9);
        EXPECT_EQ(version.readFileHeader(stream), c.status) << testing::PrintToString(c.header);
        // Every full 8-byte lower-case header has its major (byte 4) and build (byte 7) stored
        // even when refused, as with build 114. Only the other two headers must leave the 9s in
        // place.
        if (c.header.size() == 8 && c.header[0] == 'm') {
            EXPECT_EQ(version.major(), c.header[4]);
            EXPECT_EQ(version.build(), c.header[7]);
        } else {
            EXPECT_TRUE(version.equals(MG3Version(9, 9, 9, 9)));
        }
    }
}

// The default version must count as current and must write exactly the bytes fileHeader(3, 0, 26,
// 113) builds. With writes capped at 7 bytes, the 8-byte header cannot fit.
TEST(MG3Version, WritesTheKernelVersionAndReportsShortWrites) {
    TestByteStream out;
    EXPECT_TRUE(MG3Version().isCurrent());
    EXPECT_EQ(MG3Version().writeFileHeader(out), 0);
    EXPECT_EQ(out.bytes(), mg3test::fileHeader(3, 0, 26, 113));

    TestByteStream full;
    full.limitWrites(7);
    EXPECT_EQ(MG3Version().writeFileHeader(full), MG3Status::writeFailure);
}

// status starts at -1, so an unfilled result never looks like success.
struct ReadHeader {
    int status = -1;
    MG3PacketHeader header;
    std::uint64_t bodyLength = 0;
};

// The header is preloaded with wildcards and 255 option bytes. The zero checks in the tests then
// prove that read() clears parts the stream does not carry, instead of keeping old values.
ReadHeader readHeader(const Bytes& bytes) {
    TestByteStream stream(bytes);
    MG3StreamIO io(stream);
    ReadHeader result;
    result.header = MG3PacketHeader(0, MG3PacketHeader::kWildcard, MG3PacketHeader::kWildcard,
                                    MG3PacketHeader::kWildcard, 255, 255);
    result.status = result.header.read(io, result.bodyLength);
    return result;
}

// 4 id widths × 4 sub-id widths × 4 length widths × 2 × 2 × 2 optional parts give 512 layouts.
// Each must read back its values, give zeros for absent parts, return body length 0x7E, and report
// a header length equal to the encoded size.
TEST(MG3PacketHeader, ReadsEveryWidthCombination) {
    for (const int idWidth : {0, 1, 2, 4})
        for (const int subIdWidth : {0, 1, 2, 4})
            for (const int lengthWidth : {1, 2, 4, 8})
                for (const bool extra : {false, true})
                    for (const bool image : {false, true})
                        for (const bool options : {false, true}) {
                            PacketHeaderLayout layout;
                            layout.type = 9;
                            // The id changes with its width: 0xA5 >> 3 = 0x14 for width 1, 0x29
                            // for width 2, 0xA5 for width 4. Width 0 carries no id, which must
                            // read as 0.
                            layout.id = idWidth == 0 ? 0 : 0xA5u >> (4 - idWidth);
                            // The sub-ids are 0x7C, 0x7D and 0x7F, so each width gives a different
                            // value.
                            layout.subId = subIdWidth == 0 ? 0 : 0x7Bu + subIdWidth;
                            layout.idWidth = idWidth;
                            layout.subIdWidth = subIdWidth;
                            layout.lengthWidth = lengthWidth;
                            layout.extraWord = 0x01020304;
                            layout.extraWordPresent = extra;
                            layout.imageNumber = 0x0A0B0C0D;
                            layout.imageNumberPresent = image;
                            layout.option1 = 0x11;
                            layout.option2 = 0x22;
                            layout.optionsPresent = options;
                            const Bytes bytes = mg3test::encodePacketHeader(layout, 0x7E);
                            const ReadHeader r = readHeader(bytes);
                            SCOPED_TRACE(testing::PrintToString(bytes));
                            ASSERT_EQ(r.status, 0);
                            EXPECT_EQ(r.header.type(), 9);
                            EXPECT_EQ(r.header.id(), layout.id);
                            EXPECT_EQ(r.header.subId(), layout.subId);
                            EXPECT_EQ(r.header.extraWord(), extra ? layout.extraWord : 0u);
                            EXPECT_EQ(r.header.imageNumber(), image ? layout.imageNumber : 0u);
                            EXPECT_EQ(r.header.optionByte1(), options ? 0x11 : 0);
                            EXPECT_EQ(r.header.optionByte2(), options ? 0x22 : 0);
                            EXPECT_EQ(r.bodyLength, 0x7Eu);
                            EXPECT_TRUE(r.header.positionKnown());
                            EXPECT_EQ(r.header.headerLength(), bytes.size());
                        }
}

TEST(MG3PacketHeader, EdgeCasesOfReading) {
    // The smallest header is 3 bytes. Its last byte gives the body length 5, and the absent id and
    // image number read as 0.
    const ReadHeader minimal = readHeader({0x00, 0x00, 0x05});
    EXPECT_EQ(minimal.status, 0);
    EXPECT_EQ(minimal.header.id(), 0u);
    EXPECT_EQ(minimal.header.imageNumber(), 0u);
    EXPECT_EQ(minimal.bodyLength, 5u);
    EXPECT_EQ(minimal.header.headerLength(), 3u);

    // With 4-byte id and sub-id, extra word and image number, the header is 26 bytes. The two
    // option bytes bring it to 28.
    PacketHeaderLayout widest;
    widest.idWidth = widest.subIdWidth = 4;
    widest.extraWordPresent = widest.imageNumberPresent = true;
    EXPECT_EQ(readHeader(mg3test::encodePacketHeader(widest, 1)).header.headerLength(), 26u);
    widest.optionsPresent = true;
    EXPECT_EQ(readHeader(mg3test::encodePacketHeader(widest, 1)).header.headerLength(), 28u);

    // A reserved bit is reported after the whole header has been consumed.
    for (const std::uint8_t reserved : {0x10, 0x20, 0x80}) {
        // An id of 300 makes the header longer than the minimum. The status is unsupportedStream,
        // yet headerLength and bodyLength still describe the whole packet.
        PacketHeaderLayout layout;
        layout.reservedBits = reserved;
        layout.id = 300;
        const Bytes bytes = mg3test::encodePacketHeader(layout, 9);
        const ReadHeader r = readHeader(bytes);
        EXPECT_EQ(r.status, MG3Status::unsupportedStream);
        EXPECT_EQ(r.header.headerLength(), bytes.size());
        EXPECT_EQ(r.bodyLength, 9u);
    }

    // Every truncation of a full header is a read failure.
    const Bytes full = mg3test::encodePacketHeader(widest, 1);
    // Every prefix of the 28-byte header, from 0 to 27 bytes, must fail with readFailure rather
    // than succeed with partial fields.
    for (std::size_t size = 0; size < full.size(); ++size)
        EXPECT_EQ(readHeader(Bytes(full.begin(), full.begin() + size)).status,
                  MG3Status::readFailure)
            << size;

    // Even with every byte present, a stream that cannot report its position makes the read fail.
    TestByteStream noPosition(full);
    noPosition.failTell(true);
    MG3StreamIO io(noPosition);
    MG3PacketHeader header;
    std::uint64_t length = 0;
    EXPECT_EQ(header.read(io, length), MG3Status::readFailure);
}

// The position that write() returns is handed back through placeholder only when a pointer is
// given. The header must write with status 0.
Bytes written(const MG3PacketHeader& header, std::uint64_t* placeholder = nullptr) {
    TestByteStream out;
    MG3StreamIO io(out);
    std::uint64_t position = 0;
    EXPECT_EQ(header.write(io, position), 0);
    if (placeholder != nullptr)
        *placeholder = position;
    return out.bytes();
}

TEST(MG3PacketHeader, WritesTheCanonicalForm) {
    std::uint64_t placeholder = 0;
    // A fresh header is 11 bytes and ends in four 0xFF bytes. The readbacks below show these as
    // body length 0xFFFFFFFF, a placeholder that patchLength later overwrites. write() reports
    // position 3, and encodedSize agrees with the 11 bytes.
    const MG3PacketHeader blob(2, 1, 0, 0, 0, 0);
    EXPECT_EQ(written(blob, &placeholder),
              (Bytes{0x02, 0x43, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(placeholder, 3u);
    EXPECT_EQ(blob.encodedSize(), 11u);

    // 300 is 0x012C, so it no longer fits one byte. It is written as two big-endian bytes at
    // offsets 2 and 3.
    const Bytes wide = written(MG3PacketHeader(1, 300, 0, 0, 0, 0));
    EXPECT_EQ(Bytes(wide.begin() + 2, wide.begin() + 4), (Bytes{0x01, 0x2C}));
    // A wildcard id sets the top two bits of byte 1 to 3 and is written as four 0xFF bytes.
    const Bytes wildcard = written(MG3PacketHeader(1, MG3PacketHeader::kWildcard, 0, 0, 0, 0));
    EXPECT_EQ(wildcard[1] >> 6, 3);
    EXPECT_EQ(Bytes(wildcard.begin() + 2, wildcard.begin() + 6), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));

    // What the writer produces reads back, and encodedSize counts it.
    for (const MG3PacketHeader& h :
         {MG3PacketHeader(7, 70000, 255, 12, 0, 0), MG3PacketHeader(4, 0, 65535, 0, 0, 1),
          MG3PacketHeader(15, 256, 65536, 0xFFFFFFFF, 3, 0)}) {
        // Ids, sub-ids and image numbers on width boundaries (255, 256, 65535, 65536, 70000,
        // 0xFFFFFFFF) must survive a write and a read. The reader sees the all-ones placeholder
        // length.
        const Bytes bytes = written(h);
        EXPECT_EQ(bytes.size(), h.encodedSize());
        const ReadHeader r = readHeader(bytes);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.bodyLength, 0x00000000FFFFFFFFu);
        EXPECT_EQ(r.header.id(), h.id());
        EXPECT_EQ(r.header.subId(), h.subId());
        EXPECT_EQ(r.header.imageNumber(), h.imageNumber());
        EXPECT_EQ(r.header.optionByte1(), h.optionByte1());
        EXPECT_EQ(r.header.optionByte2(), h.optionByte2());
    }
}

TEST(MG3PacketHeader, PatchesTheLengthAndReportsShortWrites) {
    TestByteStream out;
    MG3StreamIO io(out);
    const MG3PacketHeader header(2, 5, 0, 0, 0, 0);
    std::uint64_t placeholder = 0;
    ASSERT_EQ(header.write(io, placeholder), 0);
    ASSERT_TRUE(io.writeBytes("abc", 3));
    // After patching, the position is 14 again, the end of the 11-byte header plus 3 body bytes,
    // so writing can carry on from there. The reread length is 3.
    EXPECT_EQ(header.patchLength(io, placeholder, 3), 0);
    EXPECT_EQ(out.tell(), 14);
    const ReadHeader r = readHeader(out.bytes());
    EXPECT_EQ(r.bodyLength, 3u);

    TestByteStream limited;
    MG3StreamIO limitedIo(limited);
    ASSERT_EQ(header.write(limitedIo, placeholder), 0);
    // The cap is set only after the header is out, so it is the patch that fails.
    limited.limitWrites(0);
    EXPECT_EQ(header.patchLength(limitedIo, placeholder, 3), MG3Status::writeFailure);

    TestByteStream noPosition;
    MG3StreamIO noPositionIo(noPosition);
    noPosition.failTell(true);
    // A stream that cannot report its position gives badPosition here, not writeFailure.
    EXPECT_EQ(header.patchLength(noPositionIo, 0, 3), MG3Status::badPosition);
}

// Each pair is checked in both directions, so matches() must agree either way. kWildcard in id,
// sub-id or image number matches any value on the other side, and type -1 matches any type. Sub-id
// 0 against 1, type 2 against 1 and image 0 against 2 do not match.
TEST(MG3PacketHeader, MatchingTreatsMinusOneAsWildcardOnEitherSide) {
    const std::uint32_t any = MG3PacketHeader::kWildcard;
    const struct {
        MG3PacketHeader a, b;
        bool matches;
    } cases[] = {
        {{1, any, any, any, 255, 255}, {1, 4, 5, 6, 0, 0}, true},
        {{1, any, any, 0, 0, 0}, {1, 4, 5, 0, 0, 0}, true},
        {{1, any, any, 0, 0, 0}, {1, 4, 5, any, 0, 0}, true},
        {{1, any, any, 0, 0, 0}, {1, 4, 5, 2, 0, 0}, false},
        {{2, 3, 0, 7, 0, 0}, {2, 3, 1, 7, 0, 0}, false},
        {{2, 3, 0, 7, 0, 0}, {1, 3, 0, 7, 0, 0}, false},
        {{-1, 3, 0, 7, 0, 0}, {1, 3, 0, 7, 0, 0}, true},
        {{2, 3, 0, 7, 1, 2}, {2, 3, 0, 7, 3, 4}, true}, // options never compared
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.matches(c.b), c.matches);
        EXPECT_EQ(c.b.matches(c.a), c.matches);
    }
}

TEST(MG3PacketHeader, CloneDropsExtraWordAndKeepsPosition) {
    PacketHeaderLayout layout;
    layout.type = 2;
    layout.id = 3;
    layout.extraWord = 7;
    // Two filler bytes come before the header, so its recorded start is 2, not 0.
    Bytes bytes = {0xAA, 0xBB};
    const Bytes header = mg3test::encodePacketHeader(layout, 0);
    bytes.insert(bytes.end(), header.begin(), header.end());
    TestByteStream stream(bytes);
    ASSERT_EQ(stream.seek(2, 1), 0);
    MG3StreamIO io(stream);
    MG3PacketHeader read;
    std::uint64_t length = 0;
    ASSERT_EQ(read.read(io, length), 0);
    ASSERT_EQ(read.extraWord(), 7u);

    // clone() keeps id, start and length but resets the extra word to 0. Copy assignment keeps the
    // extra word 7. A header built in memory has no known position, and neither does its clone.
    const auto copy = read.clone();
    EXPECT_EQ(copy->extraWord(), 0u);
    EXPECT_TRUE(copy->positionKnown());
    EXPECT_EQ(copy->headerStart(), 2u);
    EXPECT_EQ(copy->headerLength(), read.headerLength());
    EXPECT_EQ(copy->id(), 3u);

    MG3PacketHeader assigned;
    assigned = read;
    EXPECT_EQ(assigned.extraWord(), 7u);
    EXPECT_FALSE(MG3PacketHeader(1, 2, 3, 4, 5, 6).clone()->positionKnown());
}

} // namespace
