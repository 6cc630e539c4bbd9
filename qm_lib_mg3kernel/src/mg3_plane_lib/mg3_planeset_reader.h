#pragma once

#include "mg3_plane_token.h"
#include "mg3_subblock_directory.h"

#include <cstdint>
#include <vector>

namespace Quillmark {

class ByteStream;
class MG3ImageInfo;
class MG3PlanesetPacket;
class MG3TokenInput;
struct MG3TokenHeader;

// Reads the token headers and contents of a plane-set packet: once for the
// whole packet into a sub-block directory, then one sub-block at a time.
// Nothing is read past the packet's end (or the stream's end when the
// packet's end is not known).
class MG3PlanesetReader {
public:
    static constexpr std::uint64_t kEndUnknown = ~std::uint64_t{0};

    // info, packet and stream must outlive the reader.
    MG3PlanesetReader(const MG3ImageInfo& info, const MG3PlanesetPacket& packet, ByteStream& stream,
                      std::uint64_t packetEnd = kEndUnknown);
    ~MG3PlanesetReader();

    int scan(MG3SubblockDirectory& directory);
    // Fills tokens with every present token of the entry's sub-block; they
    // share one buffer of their bytes.
    int readSubblock(const MG3DirectoryEntry& entry, MG3SubblockTokens& tokens);

private:
    struct Contents {
        std::uint16_t wideValue = 0;
        std::uint32_t value = 0;
        std::uint64_t dataAt = 0; // offset into the sub-block's byte buffer
        std::uint32_t length = 0;
    };

    // Works out where headers and contents lie; 0 or a status.
    int locateTokens();
    std::uint64_t contentsSize(std::uint64_t length) const { return prefixSize_ + length; }
    int readContents(MG3TokenInput& input, const MG3TokenHeader& header, Contents& contents,
                     std::vector<std::uint8_t>& bytes);

    const MG3ImageInfo& info_;
    const MG3PlanesetPacket& packet_;
    ByteStream& stream_;
    std::uint64_t packetEnd_;
    bool longHeaders_;
    unsigned prefixSize_;
    int located_ = -1; // status of locateTokens once run
    std::uint64_t limit_ = 0;
    std::uint64_t headersStart_ = 0;
    std::uint64_t contentsStart_ = 0;
};

} // namespace Quillmark
