/*
 * Sets up a stream with one plane-set for tests: the constructor opens the container, registers
 * the header and plane-set factories, finds the image's type 1 and type 4 packets, copies the
 * image info and scans the plane-set into a sub-block directory. openStatus reports the first
 * failure, and scanStatus the scan. store() may be used only when both are 0, since it
 * dereferences info, directory and packet.
 */
#include "planeset_fixture.h"

#include "mg3_header_packet.h"
#include "mg3_plane_cache.h"

namespace mg3test {

using namespace Quillmark;

OpenedPlaneset::OpenedPlaneset(std::vector<std::uint8_t> bytes, std::uint64_t packetEnd,
                               std::uint32_t imageNumber)
    : stream(std::move(bytes)), container(stream), packetEnd_(packetEnd) {
    openStatus = container.open();
    if (openStatus != 0)
        return;
    container.registerFactory(std::make_unique<MG3HeaderPacketFactory>());
    container.registerFactory(std::make_unique<MG3PlanesetPacketFactory>());
    constexpr std::uint32_t any = MG3PacketHeader::kWildcard;
    MG3PacketObject* found = nullptr;
    openStatus = container.findOne(MG3PacketHeader(1, any, any, imageNumber, 255, 255), found);
    auto* header = dynamic_cast<MG3HeaderPacket*>(found);
    // A lookup that succeeds but yields no header packet with image info is reported as -2 rather
    // than 0.
    if (openStatus != 0 || header == nullptr || header->imageInfo() == nullptr) {
        openStatus = openStatus != 0 ? openStatus : -2;
        return;
    }
    info = std::make_unique<MG3ImageInfo>(*header->imageInfo());
    found = nullptr;
    openStatus = container.findOne(MG3PacketHeader(4, any, any, imageNumber, 255, 255), found);
    packet = dynamic_cast<MG3PlanesetPacket*>(found);
    if (openStatus != 0 || packet == nullptr) {
        openStatus = openStatus != 0 ? openStatus : -3;
        return;
    }
    // The plane-set's ordering flags and kind go into the copied info before the directory and
    // reader are built from it, so both see the stream's plane-set format.
    info->setPlanesetFormat(packet->orderingFlags(), packet->kind());
    directory = std::make_unique<MG3SubblockDirectory>(*info);
    // This reader lives only for the scan; the store built later gets its own reader over the same
    // stream and end.
    MG3PlanesetReader reader(*info, *packet, stream, packetEnd_);
    scanStatus = reader.scan(*directory);
}

// The store is built on the first call and reused after that, with its own plane cache sized from
// the info.
MG3FilePlaneStoreClient& OpenedPlaneset::store() {
    if (!store_)
        store_ = std::make_unique<MG3FilePlaneStoreClient>(
            *info, *directory,
            std::make_unique<MG3PlanesetReader>(*info, *packet, stream, packetEnd_),
            std::make_unique<MG3PlaneCache>(*info));
    // The read log is cleared on every call, not only the first, so counts taken after any call to
    // store() cover only later reads.
    stream.forgetReads();
    return *store_;
}

} // namespace mg3test
