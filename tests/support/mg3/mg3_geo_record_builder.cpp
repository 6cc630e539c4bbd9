/*
 * Turns georeference descriptions into record bytes. geoRecordBytes writes a flags byte whose bits
 * 0–3 say which optional parts follow. The parts come in a fixed order: the transform as six
 * big-endian IEEE doubles, the 32-bit tag, then the no-data and background pixel arrays built by
 * pixelArrayBytes. geoRecordLayout gives the packet header that carries image n's record.
 */
#include "mg3_geo_record_builder.h"

#include <bit>

namespace mg3test {

Bytes pixelArrayBytes(const GeoPixel& pixel) {
    Bytes out;
    putBigEndian(out, pixel.count, 2);
    out.push_back(pixel.kind);
    // Any kind other than 5 or 7 gives width 0, so the count and kind are written but no samples.
    const int width = pixel.kind == 5 ? 1 : pixel.kind == 7 ? 2 : 0;
    for (const std::uint16_t sample : pixel.samples)
        putBigEndian(out, sample, width);
    return out;
}

Bytes geoRecordBytes(const GeoRecordDescription& record) {
    Bytes out;
    // extraFlags is or-ed in after the presence bits, so it can set bits 0–3 without the matching
    // part being written.
    out.push_back(static_cast<std::uint8_t>((record.transform ? 1 : 0) | (record.tag ? 2 : 0) |
                                            (record.noData ? 4 : 0) | (record.background ? 8 : 0) |
                                            record.extraFlags));
    if (record.transform)
        for (const double value : *record.transform)
            putBigEndian(out, std::bit_cast<std::uint64_t>(value), 8);
    if (record.tag)
        putBigEndian(out, *record.tag, 4);
    // No-data is written before background, matching the order of their flag bits.
    for (const auto* pixel : {&record.noData, &record.background})
        if (*pixel) {
            const Bytes array = pixelArrayBytes(**pixel);
            out.insert(out.end(), array.begin(), array.end());
        }
    return out;
}

PacketHeaderLayout geoRecordLayout(std::uint32_t imageNumber) {
    PacketHeaderLayout layout;
    layout.type = 2;
    layout.id = 3;
    layout.subId = 0;
    layout.imageNumber = imageNumber;
    return layout;
}

} // namespace mg3test
