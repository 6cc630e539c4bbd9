#pragma once

#include <cstdint>
#include <vector>

namespace Quillmark {

class MG3ImageInfo;

// Where the tokens of one sub-block start: its first present token.
struct MG3DirectoryEntry {
    std::uint64_t contentsOffset = 0; // the token's u16, value field and data
    std::uint64_t headerOffset = 0;   // the token's header
    std::uint32_t subblock = 0;
    std::uint16_t band = 0;
    std::uint8_t plane = 0;
};

// The first present token of every sub-block that has one. Only those
// sub-blocks take room, so the directory grows with the stored tokens, not
// with the image area.
class MG3SubblockDirectory {
public:
    explicit MG3SubblockDirectory(const MG3ImageInfo& info);

    // Entries must be recorded once per sub-block; finish() orders them.
    void record(unsigned subband, const MG3DirectoryEntry& entry);
    void finish();

    // Null for a sub-block without present tokens.
    const MG3DirectoryEntry* find(unsigned subband, std::uint32_t subblock) const;
    std::uint64_t entryCount() const;

private:
    std::vector<std::vector<MG3DirectoryEntry>> subbands_;
};

} // namespace Quillmark
