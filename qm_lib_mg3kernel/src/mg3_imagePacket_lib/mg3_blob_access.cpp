/*
 * Looks up length-blob packets in a container by their (id, subId, imageNumber) key and copies a
 * blob's bytes to a byte stream. open collects the keys of all type 2 packets once. hasKey and
 * fetch then check a key against that list before writeBlob asks the container for the single
 * packet. fetchBlobIfPresent skips the list and matches headers directly.
 */
#include "mg3_blob_access.h"

#include "mg3_blob_packets.h"
#include "mg3_container.h"
#include "mg3_status.h"
#include "mg3_stream_io.h"

#include <algorithm>

namespace Quillmark {

namespace {

MG3PacketHeader blobPattern(const MG3BlobKey& key) {
    return MG3PacketHeader(MG3LengthBlobPacket::kType, key.id, key.subId, key.imageNumber, 0, 0);
}

MG3BlobKey keyOf(const MG3PacketHeader& header) {
    return {header.id(), header.subId(), header.imageNumber()};
}

// Writes the one packet that has the key to destination.
int writeBlob(MG3Container& container, const MG3BlobKey& key, ByteStream& destination) {
    MG3PacketObject* packet = nullptr;
    if (const int status = container.findOne(blobPattern(key), packet); status != 0)
        return status;
    // A packet found under the pattern that is not a bytes packet is reported as notFound.
    const auto* blob = dynamic_cast<const MG3BytesPacket*>(packet);
    if (blob == nullptr)
        return MG3Status::notFound;
    return MG3StreamIO(destination).writeBytes(blob->data().data(), blob->length())
               ? MG3Status::ok
               : MG3Status::writeFailure;
}

} // namespace

int MG3BlobAccess::open() {
    // When markOpened refuses, nothing is listed and wrongState is returned.
    if (!markOpened())
        return MG3Status::wrongState;
    std::vector<MG3PacketObject*> packets;
    const MG3PacketHeader all(MG3LengthBlobPacket::kType, MG3PacketHeader::kWildcard,
                              MG3PacketHeader::kWildcard, MG3PacketHeader::kWildcard, 255, 255);
    if (const int status = container_->findAll(all, packets); status != 0)
        return status;
    for (const MG3PacketObject* packet : packets)
        availableKeys_.push_back(keyOf(packet->header()));
    // Every available key starts selected, and hasKey and fetch look only at selectedKeys_.
    selectedKeys_ = availableKeys_;
    return MG3Status::ok;
}

bool MG3BlobAccess::hasKey(const MG3BlobKey& key) const {
    return std::find(selectedKeys_.begin(), selectedKeys_.end(), key) != selectedKeys_.end();
}

int MG3BlobAccess::fetch(const MG3BlobKey& key, ByteStream& destination) {
    if (!hasKey(key))
        return MG3Status::notFound;
    return writeBlob(*container_, key, destination);
}

int fetchBlobIfPresent(MG3Container& container, const MG3BlobKey& key, ByteStream& destination,
                       bool& found) {
    found = false;
    std::vector<const MG3PacketHeader*> headers;
    if (const int status = container.matchingHeaders(blobPattern(key), headers); status != 0)
        return status;
    // Matching headers are compared again on the full key, so a pattern match alone does not count
    // as found.
    found = std::any_of(headers.begin(), headers.end(),
                        [&](const MG3PacketHeader* header) { return keyOf(*header) == key; });
    // Absence is status 0 with found false; only a present blob reaches writeBlob.
    return found ? writeBlob(container, key, destination) : MG3Status::ok;
}

} // namespace Quillmark
