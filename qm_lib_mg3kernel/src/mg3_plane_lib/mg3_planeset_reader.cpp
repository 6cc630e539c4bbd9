/*
 * Reads the token stream of a plane-set packet. locateTokens works out, once, the read limit (the
 * earlier of the packet end and the stream end) and where the token headers begin. For a kind-2
 * packet it also finds where the separate contents begin. scan walks every header in the order set
 * by the packet's ordering flags and records in the directory where each sub-block's first present
 * token lies. readSubblock starts from such an entry and reads the present tokens up to the last
 * band and plane into one shared buffer.
 */
#include "mg3_planeset_reader.h"

#include "mg3_image_info.h"
#include "mg3_plane_status.h"
#include "mg3_planeset_packet.h"
#include "mg3_stream_io.h"
#include "mg3_subblock_cursor.h"
#include "mg3_token_header.h"
#include "mg3_token_input.h"

#include <algorithm>
#include <memory>

namespace Quillmark {

namespace {

constexpr std::uint64_t kInlineBodyLength = 10;
constexpr std::uint64_t kMaxTokenLength = 0xFFFFFFFFu;

} // namespace

MG3PlanesetReader::MG3PlanesetReader(const MG3ImageInfo& info, const MG3PlanesetPacket& packet,
                                     ByteStream& stream, std::uint64_t packetEnd)
    : info_(info), packet_(packet), stream_(stream), packetEnd_(packetEnd),
      longHeaders_(packet.optionByte2() == 1),
      prefixSize_((info.wideTokens() ? 2u : 0u) + info.tokenValueWidth()) {}

MG3PlanesetReader::~MG3PlanesetReader() = default;

int MG3PlanesetReader::locateTokens() {
    // A status of zero or more is kept, so the packet is located at most once, whether that
    // succeeded or failed.
    if (located_ >= 0)
        return located_;
    located_ = [this] {
        if (packet_.kind() != 0 && packet_.kind() != 2)
            return MG3Status::unsupportedValue;
        if (const int status = checkPlaneGeometry(info_); status != MG3Status::ok)
            return status;
        MG3StreamIO io(stream_);
        std::int64_t end = 0;
        if (!io.endPosition(end) || end < 0)
            return MG3Status::readFailure;
        // Every MG3TokenInput below is built with limit_ as its bound.
        limit_ = std::min(packetEnd_, static_cast<std::uint64_t>(end));
        const std::uint64_t bodyStart = packet_.headerPosition() + packet_.header().headerLength();
        if (packet_.kind() == 0) {
            // An inline packet has its headers right after the fixed body, with each token's
            // contents after its header.
            headersStart_ = bodyStart + kInlineBodyLength;
        } else {
            // The data offset counts from the packet's first byte, or from
            // the end of its header when the second option byte is 1.
            const std::uint64_t bodyLength = kInlineBodyLength + (longHeaders_ ? 8 : 4);
            contentsStart_ = bodyStart + bodyLength;
            const std::uint64_t base = longHeaders_ ? bodyStart : packet_.headerPosition();
            const std::int64_t offset = packet_.dataOffset();
            // The right side is limit_ - min(limit_, base) so the subtraction cannot wrap when
            // base lies past the limit. Example: limit 1000, base 200 and offset 900 fail, since
            // 900 > 800.
            if (offset < 0 || static_cast<std::uint64_t>(offset) > limit_ - std::min(limit_, base))
                return MG3Status::readFailure;
            headersStart_ = base + static_cast<std::uint64_t>(offset);
            // The contents lie between the body and the headers, so a header start inside the body
            // is rejected.
            if (headersStart_ < contentsStart_)
                return MG3Status::readFailure;
        }
        return headersStart_ <= limit_ ? MG3Status::ok : MG3Status::readFailure;
    }();
    return located_;
}

int MG3PlanesetReader::scan(MG3SubblockDirectory& directory) {
    auto iterator = makeSubblockIterator(packet_.orderingFlags());
    if (!iterator)
        return MG3Status::notFound;
    if (const int status = locateTokens(); status != MG3Status::ok)
        return status;
    MG3SubblockCursor cursor(std::move(iterator), info_.bands(), info_.planeCount());
    if (!cursor.attach(info_))
        return MG3Status::unsupportedValue;
    if (const int status = cursor.reset(); status != MG3Status::ok)
        return status;

    MG3TokenInput input(stream_, limit_);
    if (!input.seek(headersStart_))
        return MG3Status::readFailure;
    const bool inlineContents = packet_.kind() == 0;
    std::uint64_t contentsOffset = contentsStart_;
    unsigned lastSubband = MG3SubblockIterator::kNoSubband;
    std::uint32_t lastSubblock = MG3SubblockIterator::kNoIndex;
    while (cursor.valid()) {
        const std::uint64_t headerOffset = input.position();
        MG3TokenHeader header;
        if (const int status = readTokenHeader(input, longHeaders_, header);
            status != MG3Status::ok)
            return status;
        if (!header.present) {
            // For an absent header, value counts the planes to skip rather than a length.
            cursor.advance(header.value);
            continue;
        }
        if (header.value > kMaxTokenLength)
            return MG3Status::readFailure;
        const std::uint64_t size = contentsSize(header.value);
        std::uint64_t contentsAt = 0;
        if (inlineContents) {
            contentsAt = input.position();
            if (!input.skip(size))
                return MG3Status::readFailure;
        } else {
            // contentsOffset starts at contentsStart_, which is at most limit_, and grows only
            // after this check, so the subtraction cannot wrap.
            if (size > limit_ - contentsOffset)
                return MG3Status::readFailure;
            contentsAt = contentsOffset;
            contentsOffset += size;
        }
        // A sub-block's tokens are consecutive: its first present one is
        // the first seen since the scan entered it.
        if (cursor.subband() != lastSubband || cursor.subblock() != lastSubblock) {
            lastSubband = cursor.subband();
            lastSubblock = cursor.subblock();
            directory.record(lastSubband, {contentsAt, headerOffset, lastSubblock, cursor.band(),
                                           cursor.plane()});
        }
        cursor.advance(1);
    }
    directory.finish();
    return MG3Status::ok;
}

int MG3PlanesetReader::readContents(MG3TokenInput& input, const MG3TokenHeader& header,
                                    Contents& contents, std::vector<std::uint8_t>& bytes) {
    // This check comes before any read, so a length beyond the bytes left fails without a large
    // resize.
    if (header.value > kMaxTokenLength || contentsSize(header.value) > input.remaining())
        return MG3Status::readFailure;
    std::uint64_t wide = 0;
    std::uint64_t value = 0;
    if ((info_.wideTokens() && !input.readUnsigned(wide, 2)) ||
        !input.readUnsigned(value, info_.tokenValueWidth()))
        return MG3Status::readFailure;
    contents.wideValue = static_cast<std::uint16_t>(wide);
    contents.value = static_cast<std::uint32_t>(value);
    contents.length = static_cast<std::uint32_t>(header.value);
    // An offset is kept rather than a pointer because later resizes of bytes may move its data.
    contents.dataAt = bytes.size();
    bytes.resize(bytes.size() + contents.length);
    return input.read(bytes.data() + contents.dataAt, contents.length) ? MG3Status::ok
                                                                       : MG3Status::readFailure;
}

int MG3PlanesetReader::readSubblock(const MG3DirectoryEntry& entry, MG3SubblockTokens& tokens) {
    tokens.clear();
    if (const int status = locateTokens(); status != MG3Status::ok)
        return status;
    const std::uint64_t planes = info_.planeCount();
    const std::uint64_t total = planes * info_.bands();
    if (entry.band >= info_.bands() || entry.plane >= planes)
        return MG3Status::notFound;

    const bool inlineContents = packet_.kind() == 0;
    MG3TokenInput headers(stream_, limit_, 4096);
    std::unique_ptr<MG3TokenInput> apart;
    if (!inlineContents) {
        // Kind-2 contents lie apart from the headers, so they get their own input at the entry's
        // contents offset.
        apart = std::make_unique<MG3TokenInput>(stream_, limit_);
        if (!apart->seek(entry.contentsOffset))
            return MG3Status::readFailure;
    }
    MG3TokenInput& contentsInput = inlineContents ? headers : *apart;
    if (!headers.seek(entry.headerOffset))
        return MG3Status::readFailure;

    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    std::vector<std::pair<Contents, bool>> found; // contents, raw
    // Example: with 8 planes and 3 bands, an entry at band 1, plane 2 starts at 10 of 24. A
    // present token, an absent header skipping 3 and another present token then give tokens at 10
    // and 14.
    std::uint64_t position = planes * entry.band + entry.plane;
    while (position < total) {
        MG3TokenHeader header;
        if (const int status = readTokenHeader(headers, longHeaders_, header);
            status != MG3Status::ok)
            return status;
        if (!header.present) {
            if (found.empty())
                return MG3Status::readFailure; // the entry names a present token
            position += header.value;
            continue;
        }
        Contents contents;
        if (const int status = readContents(contentsInput, header, contents, *bytes);
            status != MG3Status::ok)
            return status;
        found.emplace_back(contents, header.raw);
        // The token stays empty here and is filled below, once the buffer stops growing.
        tokens.push_back({position, MG3PlaneToken{}});
        ++position;
    }

    // The bytes are all read: the tokens point into their one buffer.
    const std::shared_ptr<const std::uint8_t[]> storage(bytes, bytes->data());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto& [contents, raw] = found[i];
        MG3PlaneToken& token = tokens[i].token;
        token.data = storage.get() + contents.dataAt;
        token.length = contents.length;
        token.wideValue = contents.wideValue;
        token.value = contents.value;
        token.valueWidth = info_.tokenValueWidth();
        token.flags =
            MG3PlaneToken::kPresent | MG3PlaneToken::kOwns | (raw ? MG3PlaneToken::kRaw : 0);
        token.storage = storage;
    }
    return MG3Status::ok;
}

} // namespace Quillmark
