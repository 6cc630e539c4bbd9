// Times opening generation-3 images over streams in memory: composites of
// 1,000 and 10,000 tiles (the time per tile should stay flat) and the header
// of one 65536 x 65536 image. No peer tool reads this format.
#include "mg3_geo_record_builder.h"
#include "mg3_image.h"
#include "mg3_stream_builder.h"
#include "packet_layout.h"
#include "qm_bufferedFileStream.h"
#include "qm_exception.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace Quillmark;
using Clock = std::chrono::steady_clock;

// Builds a header packet body for an image of the given size and level count; every image here
// shares one colour type and three bands.
mg3test::Bytes headerBody(std::uint32_t width, std::uint32_t height, std::uint8_t levels) {
    mg3test::ImageDescription d;
    d.width = width;
    d.height = height;
    d.levels = levels;
    d.colourType = 10;
    d.bands = 3;
    return mg3test::headerPacketBody(d);
}

// Wraps the encoded geo record in a length-prefixed blob body; the last two transform values match
// the 0.5 ground units a pixel used throughout.
mg3test::Bytes geoBody(double x0, double y0, double x1, double y1) {
    mg3test::GeoRecordDescription record;
    record.transform = mg3test::GeoTransform{x0, y0, x1, y1, 0.5, 0.5};
    return mg3test::lengthBlobBody(mg3test::geoRecordBytes(record));
}

// side x side tiles of 256 x 256 pixels at 0.5 ground units, image 0
// describing the whole.
mg3test::Bytes composite(std::uint32_t side) {
    // Each 256-pixel tile spans 256 x 0.5 = 128 ground units, so side 32 gives an extent of 4096
    // and image 0 runs from (0, 4095.5) to (4095.5, 0).
    const double extent = side * 128.0;
    mg3test::Mg3StreamBuilder builder;
    builder.packet(packetLayout(1), headerBody(side * 256, side * 256, 8))
        .packet(packetLayout(2, 3), geoBody(0, extent - 0.5, extent - 0.5, 0));
    // Tiles are numbered from 1 because image 0 is the whole composite.
    std::uint32_t n = 1;
    // Built once and reused for every tile, since all tiles share one header.
    const mg3test::Bytes tile = headerBody(256, 256, 4);
    for (std::uint32_t row = 0; row < side; ++row)
        for (std::uint32_t column = 0; column < side; ++column, ++n) {
            const double x0 = column * 128.0;
            // Rows run down from the top edge: with side 32, row 1 and column 2 give x0 = 256 and
            // y0 = 3967.5, ending at (383.5, 3840).
            const double y0 = extent - 0.5 - row * 128.0;
            builder.packet(packetLayout(1, 0, 0, n), tile)
                .packet(packetLayout(2, 3, 0, n), geoBody(x0, y0, x0 + 127.5, y0 - 127.5));
        }
    return builder.bytes();
}

// Only a header and a geo record, so the open measures header parsing alone.
mg3test::Bytes single(std::uint32_t side) {
    mg3test::Mg3StreamBuilder builder;
    builder.packet(packetLayout(1), headerBody(side, side, 10))
        .packet(packetLayout(2, 3), geoBody(1000, 2000, 1000 + side * 0.5, 2000 - side * 0.5));
    return builder.bytes();
}

// The best of a few openings, in milliseconds.
double openMilliseconds(const mg3test::Bytes& bytes, int& width) {
    double best = 1e30;
    // Each run fills a fresh stream and rewinds it before the clock starts, so only the
    // construction of MG3Image is timed.
    for (int run = 0; run < 5; ++run) {
        BufferedFileStream stream;
        stream.open(nullptr, "w+b", nullptr);
        stream.write(bytes.data(), bytes.size());
        stream.seek(0, seekFromBeginning);
        const auto start = Clock::now();
        MG3Image image(stream);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // The width from the last run lets the printout show the image opened at its expected
        // size.
        width = image.getWidth();
        best = std::min(best, ms);
    }
    return best;
}

} // namespace

int main() {
    try {
        for (std::uint32_t side : {32u, 100u}) {
            int width = 0;
            const double ms = openMilliseconds(composite(side), width);
            // The added one counts image 0.
            const std::uint32_t tiles = side * side + 1;
            std::printf("composite of %6u tiles (%d px wide): open %8.2f ms, %.2f us a tile\n",
                        tiles, width, ms, 1000 * ms / tiles);
        }
        int width = 0;
        const double ms = openMilliseconds(single(65536), width);
        std::printf("single image %d x %d: open %8.3f ms\n", width, width, ms);
        std::printf("target: under 50 ms for the 10,000-tile composite\n");
    } catch (const Exception& e) {
        std::printf("failed: %s\n", e.text() ? e.text() : "");
        return 1;
    }
    return 0;
}
