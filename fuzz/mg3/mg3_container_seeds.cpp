// Seed streams of the container fuzzer, made with the test-side stream
// writer: images with header packets (with and without a rectangle), their
// georeference records and metadata blobs, plane sets, an embedded range
// and a composite of several tiles.

#include "mg3_geo_record_builder.h"
#include "mg3_stream_builder.h"
#include "seed_folder.h"

namespace {

using namespace mg3test;

// Sets only the type, id and image number; every other field keeps the layout's defaults, which
// the "widths" seed then overrides one by one.
PacketHeaderLayout layout(std::uint8_t type, std::uint32_t id, std::uint32_t imageNumber) {
    PacketHeaderLayout l;
    l.type = type;
    l.id = id;
    l.imageNumber = imageNumber;
    return l;
}

// Builds the header body of a two-level, three-band image. With `rectangle` set, the flag is
// raised and the rectangle spans the whole image: 100×80 gives corners (0, 0) and (99, 79).
Bytes image(std::uint32_t width, std::uint32_t height, bool rectangle) {
    ImageDescription d;
    d.width = width;
    d.height = height;
    d.levels = 2;
    d.bands = 3;
    d.colourType = 2;
    if (rectangle) {
        d.flags |= ImageDescription::kRectangleFlag;
        d.rectangle = ImageDescription::Rectangle{0, 0, int32_t(width) - 1, int32_t(height) - 1, 0};
    }
    return headerPacketBody(d);
}

// The transform is the same in every record. `everything` adds the tag and the no-data and
// background pixels, so the seeds cover records with and without the optional fields.
Bytes geoRecord(bool everything) {
    GeoRecordDescription r;
    r.transform = GeoTransform{300000.5, 5000000.5, 301000.5, 4999000.5, 0.5, 0.5};
    if (everything) {
        r.tag = 77;
        r.noData = GeoPixel{3, 5, {1, 2, 3}};
        r.background = GeoPixel{2, 7, {65535, 0}};
    }
    return geoRecordBytes(r);
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    {
        Mg3StreamBuilder b;
        // Image 0 with its header, georeference record, a metadata blob, a plane set and a type-0
        // packet of twelve filler bytes.
        b.packet(layout(1, 0, 0), image(640, 480, false))
            .packet(geoRecordLayout(0), lengthBlobBody(geoRecord(true)))
            .packet(layout(2, 1, 0), lengthBlobBody({'m', 'e', 't', 'a'}))
            .packet(layout(4, 0, 0), planesetBody(1, 2, 77, 40, 8))
            .packet(layout(0, 9, 0), Bytes(12, 0x22));
        seeds.write("image", b.bytes());
    }
    {
        Mg3StreamBuilder b;
        // Images 1 and 2, each with its own record, plus a type-7 packet for image 3, which has no
        // header packet.
        b.packet(layout(1, 0, 1), image(100, 80, true))
            .packet(geoRecordLayout(1), lengthBlobBody(geoRecord(false)))
            .packet(layout(1, 0, 2), image(100, 80, true))
            .packet(geoRecordLayout(2), lengthBlobBody(geoRecord(true)))
            .packet(layout(7, 0, 3), Bytes(40, 0x11))
            .packet(layout(4, 0, 2), planesetBody(0, 1, 5));
        seeds.write("composite", b.bytes());
    }
    {
        Mg3StreamBuilder b; // odd header widths and a body to the end
        PacketHeaderLayout blob = geoRecordLayout(0);
        blob.idWidth = 4;
        blob.subIdWidth = 2;
        blob.imageNumberPresent = true;
        blob.lengthWidth = 2;
        b.packet(layout(1, 0, 0), image(33, 17, false))
            .packet(blob, lengthBlobBody(geoRecord(true)));
        PacketHeaderLayout tail = layout(0, 5, 0);
        // The length field says the body runs to the end of the stream, so this packet must stay
        // last.
        tail.lengthField = kLengthToEnd;
        b.packet(tail, Bytes(20, 0x33));
        seeds.write("widths", b.bytes());
    }
    return 0;
}
