// Times opening streams of many packets and looking up every tile of a
// composite, at growing sizes: the time per packet should stay flat.
#include "mg3_blob_access.h"
#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_stream_builder.h"
#include "qm_memoryStream.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace Quillmark;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kAny = MG3PacketHeader::kWildcard;

mg3test::PacketHeaderLayout layout(std::uint8_t type, std::uint32_t id, std::uint32_t image) {
    mg3test::PacketHeaderLayout l;
    l.type = type;
    l.id = id;
    l.imageNumber = image;
    return l;
}

// A composite of tiles, each with its header packet and georeference blob.
mg3test::Bytes composite(std::uint32_t tiles) {
    mg3test::ImageDescription d;
    d.width = 256;
    d.height = 256;
    d.levels = 2;
    const mg3test::Bytes header = mg3test::headerPacketBody(d);
    const mg3test::Bytes geo = mg3test::lengthBlobBody(mg3test::Bytes(48, 0x3F));
    mg3test::Mg3StreamBuilder builder;
    for (std::uint32_t n = 1; n <= tiles; ++n)
        builder.packet(layout(1, 0, n), header).packet(layout(2, 3, n), geo);
    return builder.bytes();
}

std::unique_ptr<MemoryStream> streamOf(const mg3test::Bytes& bytes) {
    auto stream = std::make_unique<MemoryStream>();
    stream->initialize(static_cast<std::uint32_t>(bytes.size()));
    stream->open();
    stream->write(bytes.data(), bytes.size());
    stream->seek(0, 1);
    return stream;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void benchOpen(std::uint32_t tiles) {
    const mg3test::Bytes bytes = composite(tiles / 2);
    const auto stream = streamOf(bytes);
    const auto start = Clock::now();
    MG3StreamContainer container(*stream);
    if (container.open() != 0)
        std::printf("open failed\n");
    const double seconds = secondsSince(start);
    std::printf("open %7u packets: %9.3f ms  %7.1f ns/packet\n", tiles, seconds * 1e3,
                seconds * 1e9 / tiles);
}

void benchTileLookup(std::uint32_t tiles) {
    const auto stream = streamOf(composite(tiles));
    MG3StreamContainer container(*stream);
    if (container.open() != 0 ||
        container.registerFactory(std::make_unique<MG3HeaderPacketFactory>()) != 0)
        std::printf("open failed\n");
    const auto start = Clock::now();
    std::uint32_t found = 0;
    for (const MG3TileEntry& tile : container.tileList()) {
        MG3PacketObject* packet = nullptr;
        MG3TileEntry entry;
        container.tileEntry(tile.imageNumber, entry);
        container.findOne(MG3PacketHeader(1, kAny, kAny, tile.imageNumber, 255, 255), packet);
        MemoryStream geo;
        geo.initialize(64);
        geo.open();
        bool present = false;
        fetchBlobIfPresent(container, {3, 0, tile.imageNumber}, geo, present);
        found += packet != nullptr && present ? 1 : 0;
    }
    const double seconds = secondsSince(start);
    std::printf("look up %6u tiles (%u found): %9.3f ms  %7.1f ns/tile\n", tiles, found,
                seconds * 1e3, seconds * 1e9 / tiles);
}

} // namespace

int main() {
    for (const std::uint32_t packets : {1000u, 10000u, 100000u})
        benchOpen(packets);
    for (const std::uint32_t tiles : {1000u, 10000u, 100000u})
        benchTileLookup(tiles);
    return 0;
}
