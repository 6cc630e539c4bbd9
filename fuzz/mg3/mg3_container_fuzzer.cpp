// The generation-3 container opened on any bytes in a memory stream, as the
// MrSID reader opens one: the packet kinds the reader knows registered,
// every packet materialised, every blob fetched, the georeference record of
// every image (and of a few numbers no image has) read, and a copy of the
// database written out.

#include "mg3_blob_access.h"
#include "mg3_container.h"
#include "mg3_geoRecord.h"
#include "mg3_header_packet.h"
#include "mg3_memory_streams.h"
#include "mg3_planeset_packet.h"
#include "mg3_range_packet.h"

#include <cstdlib>
#include <memory>

namespace {

using namespace Quillmark;

constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

void exercise(MG3StreamContainer& container) {
    container.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    container.registerFactory(std::make_unique<MG3RangePacketFactory>());
    container.registerFactory(std::make_unique<MG3PlanesetPacketFactory>());

    // Copied before anything is materialised: every body is copied as read.
    std::unique_ptr<MG3PacketDatabase> copy;
    if (container.copyDatabase(copy) == 0 && copy) {
        std::unique_ptr<MemoryStream> out = newMemoryStream();
        if (out)
            copy->write(*out);
    }
    for (int type = 0; type < 16; ++type) {
        std::vector<MG3PacketObject*> packets;
        container.findAll(MG3PacketHeader(type, kAny, kAny, kAny, 255, 255), packets);
    }
    MG3BlobAccess access(container);
    if (access.open() == 0) {
        for (const MG3BlobKey& key : access.availableKeys()) {
            std::unique_ptr<MemoryStream> out = newMemoryStream();
            if (out)
                access.fetch(key, *out);
        }
    }
    std::vector<std::uint32_t> images = {0, 1, kAny};
    for (const MG3TileEntry& tile : container.tileList())
        images.push_back(tile.imageNumber);
    for (const std::uint32_t image : images) {
        MG3PacketObject* packet = nullptr;
        container.findOne(MG3PacketHeader(1, kAny, kAny, image, 255, 255), packet);
        bool found = false;
        MG3GeoRecord record;
        container.fetchGeoRecord(image, found, record);
    }
    std::unique_ptr<ByteStream> duplicate = container.duplicateStream();
    if (duplicate)
        duplicate->close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<MemoryStream> stream = newMemoryStream();
    if (!stream || stream->write(data, size) != size || stream->seek(0, 1) != 0)
        std::abort();
    {
        MG3StreamContainer container(*stream);
        if (container.open() == 0)
            exercise(container);
    }
    stream->close();
    return 0;
}
