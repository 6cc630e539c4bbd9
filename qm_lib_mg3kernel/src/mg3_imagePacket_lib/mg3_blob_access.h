#pragma once

#include "mg3_state_base.h"

#include <cstdint>
#include <vector>

namespace Quillmark {

class ByteStream;
class MG3Container;

// The key of a length-blob packet: (1, 0, 0) the stream's classical
// metadata, (3, 0, n) the georeference record of image n.
struct MG3BlobKey {
    std::uint32_t id = 0;
    std::uint32_t subId = 0;
    std::uint32_t imageNumber = 0;

    bool operator==(const MG3BlobKey&) const = default;
};

// Reads the length-blob packets (type 2) of a container by their keys.
class MG3BlobAccess final : public MG3StateBase {
public:
    explicit MG3BlobAccess(MG3Container& container) : container_(&container) {}

    // Lists the keys of every length-blob packet (reading their bodies).
    int open();
    bool hasKey(const MG3BlobKey& key) const;
    // Writes the blob's bytes to destination; 2009 unless exactly one
    // packet has the key.
    int fetch(const MG3BlobKey& key, ByteStream& destination);

    const std::vector<MG3BlobKey>& availableKeys() const { return availableKeys_; }

private:
    MG3Container* container_;
    std::vector<MG3BlobKey> availableKeys_;
    std::vector<MG3BlobKey> selectedKeys_;
};

// What opening a blob access, asking hasKey and fetching would give, without
// reading the bodies of other blobs: found false (status 0) when no blob has
// the key; otherwise the fetch's status.
int fetchBlobIfPresent(MG3Container& container, const MG3BlobKey& key, ByteStream& destination,
                       bool& found);

} // namespace Quillmark
