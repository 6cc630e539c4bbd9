// Times opening streams of many packets and looking up every tile of a
// composite, at growing sizes: the time per packet should stay flat.
//
// No other program reads this container, so the peer figure is a plain
// loop in the same run: it walks the same bytes in memory, decodes each
// packet header into a vector of entries and skips the body, without the
// container's stream reads, packet objects or database. For look-ups the
// peer is a hash map from image number to the entries that loop built.
#include "mg3_blob_access.h"
#include "mg3_container.h"
#include "mg3_header_packet.h"
#include "mg3_stream_builder.h"
#include "qm_memoryStream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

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

// One packet as the plain loop records it.
struct PlainEntry {
    std::uint8_t type;
    std::uint32_t id;
    std::uint32_t subId;
    std::uint32_t imageNumber;
    std::uint64_t bodyStart;
    std::uint64_t bodyLength;
};

// The packet headers after the eight-byte file header, bounds-checked; an
// empty list for bytes that do not parse.
std::vector<PlainEntry> plainParse(const mg3test::Bytes& bytes) {
    std::vector<PlainEntry> entries;
    const std::uint64_t size = bytes.size();
    std::uint64_t at = 8;
    const auto field = [&](int width, std::uint64_t& value) {
        if (width > int(size - at))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
            value = value << 8 | bytes[at++];
        return true;
    };
    const int keyWidths[] = {0, 1, 2, 4};
    while (at < size) {
        std::uint64_t flags = 0, id = 0, subId = 0, extra = 0, image = 0, options = 0, length = 0;
        if (!field(2, flags))
            return {};
        const auto b0 = std::uint8_t(flags >> 8);
        const auto b1 = std::uint8_t(flags);
        if (!field(keyWidths[b1 >> 6], id) || !field(keyWidths[(b1 >> 4) & 3], subId) ||
            !field(b1 & 8 ? 4 : 0, extra) || !field(b1 & 4 ? 4 : 0, image) ||
            !field(b0 & 0x40 ? 2 : 0, options) || !field(1 << (b1 & 3), length))
            return {};
        if (length == ~std::uint64_t{0})
            length = size - at;
        if (length > size - at)
            return {};
        entries.push_back({std::uint8_t(b0 & 15), std::uint32_t(id), std::uint32_t(subId),
                           std::uint32_t(image), at, length});
        at += length;
    }
    return entries;
}

// Best of three runs, in seconds.
template <typename Run> double bestSeconds(Run run) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        run();
        best = std::min(best, secondsSince(start));
    }
    return best;
}

void benchOpen(std::uint32_t tiles) {
    const mg3test::Bytes bytes = composite(tiles / 2);
    const double seconds = bestSeconds([&] {
        const auto stream = streamOf(bytes);
        MG3StreamContainer container(*stream);
        if (container.open() != 0)
            std::printf("open failed\n");
    });
    std::size_t parsed = 0;
    const double plainSeconds = bestSeconds([&] { parsed = plainParse(bytes).size(); });
    if (parsed != tiles)
        std::printf("plain loop found %zu packets\n", parsed);
    std::printf(
        "open %7u packets: %9.3f ms %7.1f ns/packet   plain loop %8.3f ms %6.1f ns/packet\n", tiles,
        seconds * 1e3, seconds * 1e9 / tiles, plainSeconds * 1e3, plainSeconds * 1e9 / tiles);
}

void benchTileLookup(std::uint32_t tiles) {
    const mg3test::Bytes bytes = composite(tiles);
    const auto stream = streamOf(bytes);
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

    const std::vector<PlainEntry> entries = plainParse(bytes);
    std::unordered_multimap<std::uint32_t, const PlainEntry*> byImage;
    for (const PlainEntry& e : entries)
        byImage.emplace(e.imageNumber, &e);
    const auto plainStart = Clock::now();
    std::uint32_t plainFound = 0;
    for (std::uint32_t n = 1; n <= tiles; ++n) {
        bool header = false, geo = false;
        const auto [first, last] = byImage.equal_range(n);
        for (auto it = first; it != last; ++it) {
            header |= it->second->type == 1;
            geo |= it->second->type == 2 && it->second->id == 3;
        }
        plainFound += header && geo ? 1 : 0;
    }
    const double plainSeconds = secondsSince(plainStart);
    std::printf("look up %6u tiles (%u found): %9.3f ms %7.1f ns/tile   hash map %8.3f ms %6.1f "
                "ns/tile (%u found)\n",
                tiles, found, seconds * 1e3, seconds * 1e9 / tiles, plainSeconds * 1e3,
                plainSeconds * 1e9 / tiles, plainFound);
}

} // namespace

int main() {
    std::printf("No other reader of this container exists; beside each figure: a plain loop\n"
                "over the same bytes in memory, and a hash map of the entries it built.\n");
    for (const std::uint32_t packets : {1000u, 10000u, 100000u})
        benchOpen(packets);
    for (const std::uint32_t tiles : {1000u, 10000u, 100000u})
        benchTileLookup(tiles);
    return 0;
}
