// Seed inputs of the georeferencing fuzzer, made with the test-side writers:
// trailers of every record kind, TIFF files with a private records directory
// or GeoTIFF tags, world, TAB, GeoSPOT and resource files.

#include "correlation_input.h"
#include "fuzz_parts.h"
#include "resource_file_writer.h"
#include "seed_folder.h"
#include "stored_record_writer.h"
#include "text_fixtures.h"
#include "tiff_writer.h"
#include "trailer_writer.h"

#include <string>
#include <vector>

namespace {

using namespace correlation_test;
using correlation_fuzz::PartCount;

// Byte for byte, so binary builder output can sit in a seed part.
std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// parts starts as PartCount empty strings, so an unset companion means no such file.
struct Seed {
    uint8_t format = 0; // index into kFormats
    uint8_t flags = 0;
    std::vector<std::string> parts = std::vector<std::string>(PartCount);

    // The control part is rebuilt on each call, so a seed reused with a new format or new flags
    // writes them. Parts not reassigned carry over into the next seed.
    std::string bytes() {
        parts[correlation_fuzz::ControlPart] = std::string{char(format), char(flags)};
        return pwfuzz::joinParts(parts);
    }
};

// Fixed values shared by every short body; the unnamed form passes an empty name.
ShortBodyFields shortBody(const std::string& name) {
    ShortBodyFields body;
    body.originX = 5000;
    body.originY = 7000;
    body.scale = 2;
    body.resolution = 4;
    body.rotation = 10;
    body.words[2] = 1;
    body.name = name;
    return body;
}

// Fixed values shared by every long body; the unnamed form passes an empty name.
LongBodyFields longBody(const std::string& name) {
    LongBodyFields body;
    body.originX = 10;
    body.originY = 20;
    body.gamma = 1.5;
    body.words = {30, 0, 1, 0x10, 0, 7, 0};
    body.name = name;
    return body;
}

// One image holds every record kind: an unnamed short record, the named short bodies "north" and
// "south" joined into one block added with 2, a named long body, polygon items, a colour block and
// an unnamed long record. codingKind picks the image's coding (2, 262 and 5 below).
std::vector<uint8_t> trailerImage(uint16_t codingKind) {
    TrailerImageBuilder image(64, codingKind);
    image.add(2, 1, unnamedShortRecordBytes(0x4949, 50, 100, shortBody({}), ByteOrder::Little));
    auto named = shortBodyBytes(shortBody("north"), ByteOrder::Little);
    const auto second = shortBodyBytes(shortBody("south"), ByteOrder::Little);
    named.insert(named.end(), second.begin(), second.end());
    image.add(4, 2, named);
    image.add(18, 1, longBodyBytes(longBody("east"), ByteOrder::Little));
    image.add(5, 3, polygonItems(23, 4, ByteOrder::Little));
    // The table is reversed: entry i holds 255 - i, so entry 0 is 255 and entry 255 is 0.
    std::array<uint8_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(255 - i);
    image.add(12, 1, colourBlockBytes(1, table, ByteOrder::Little));
    image.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, longBody({}), ByteOrder::Little));
    return image.bytes();
}

// Each entry points at a block stored in the TIFF. The directory block itself is stored too and
// referenced by tag 33535. Only the directory follows order; the bodies stay little-endian.
std::vector<uint8_t> privateDirectoryTiff(ByteOrder order) {
    TiffBuilder tiff(order);
    std::vector<PrivateEntryFields> entries;
    std::array<uint8_t, 256> table{};
    // All zero but entry 7, so the table differs from an empty one.
    table[7] = 99;
    entries.push_back({12, 1, tiff.block(colourBlockBytes(1, table, ByteOrder::Little))});
    entries.push_back(
        {14, 1,
         tiff.block(unnamedLongRecordBytes(0x4949, 50, 100, longBody({}), ByteOrder::Little))});
    entries.push_back({18, 1, tiff.block(longBodyBytes(longBody("west"), ByteOrder::Little))});
    tiff.longValue(33535, tiff.block(privateDirectoryBytes(entries, order)));
    return tiff.bytes();
}

// Three doubles and six doubles under two GeoTIFF tags, in the classic layout unless asked
// otherwise.
std::vector<uint8_t> geoTiff(ByteOrder order, TiffLayout layout = TiffLayout::Classic) {
    TiffBuilder tiff(order, layout);
    tiff.doubles(33550, {0.5, 0.25, 0});
    tiff.doubles(33922, {0, 0, 0, 300000, 5000000, 0});
    return tiff.bytes();
}

// Turned by 30 degrees, with the raster type PixelIsPoint.
std::vector<uint8_t> matrixGeoTiff(ByteOrder order, TiffLayout layout) {
    TiffBuilder tiff(order, layout);
    // Sixteen doubles, a 4 by 4 matrix written row by row.
    tiff.doubles(34264, {0.866, 0.25, 0, 300000, 0.5, -0.433, 0, 5000000, 0, 0, 0, 0, 0, 0, 0, 1});
    tiff.shorts(34735, {1, 1, 0, 1, 1025, 0, 1, 2});
    return tiff.bytes();
}

// Three records with mixed byte orders; the named one is big-endian.
std::vector<uint8_t> resourceV1() {
    return resourceV1Bytes({
        {258, ByteOrder::Little,
         unnamedShortRecordBytes(0x4949, 50, 100, shortBody({}), ByteOrder::Little)},
        {260, ByteOrder::Big, shortBodyBytes(shortBody("north"), ByteOrder::Big)},
        {261, ByteOrder::Little, polygonItems(12, 0, ByteOrder::Little)},
    });
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    using namespace correlation_fuzz;
    {
        // One Seed is reused in this block: each seed keeps the format and parts of the one before
        // unless reassigned.
        Seed s; // RLC with every record kind, written afterwards
        s.flags = WriteRecords;
        s.parts[ImagePart] = text(trailerImage(2));
        seeds.write("trailer-rlc", s.bytes());
        // Format 2 is "QDS" and format 1 "QD4"; the QD4 seed keeps NamedEntry from the QDS one.
        s.format = 2; // QDS, long named bodies
        s.flags = NamedEntry;
        s.parts[ImagePart] = text(trailerImage(262));
        seeds.write("trailer-qds", s.bytes());
        s.format = 1;
        s.parts[ImagePart] = text(trailerImage(5));
        seeds.write("trailer-qd4", s.bytes());
    }
    {
        Seed s;
        // Format 3 is "TIFF"; the image carries all the georeferencing, with no companions.
        s.format = 3;
        s.parts[ImagePart] = text(privateDirectoryTiff(ByteOrder::Little));
        seeds.write("tiff-private", s.bytes());
        s.flags = NamedEntry;
        s.parts[ImagePart] = text(privateDirectoryTiff(ByteOrder::Big));
        seeds.write("tiff-private-big", s.bytes());
        s.flags = WriteRecords;
        s.parts[ImagePart] = text(geoTiff(ByteOrder::Little));
        seeds.write("geotiff", s.bytes());
        // The BigTIFF layouts are paired with big-endian order, the classic ones with
        // little-endian.
        s.parts[ImagePart] = text(geoTiff(ByteOrder::Big, TiffLayout::Big));
        seeds.write("geotiff-bigtiff", s.bytes());
        s.parts[ImagePart] = text(matrixGeoTiff(ByteOrder::Little, TiffLayout::Classic));
        seeds.write("geotiff-matrix", s.bytes());
        s.parts[ImagePart] = text(matrixGeoTiff(ByteOrder::Big, TiffLayout::Big));
        seeds.write("geotiff-matrix-bigtiff", s.bytes());
    }
    {
        Seed s; // companions of a PNG image
        // Format 5 is "PNG". The image part stays empty, so the records come only from the
        // companions.
        s.format = 5;
        s.flags = WriteRecords | FullResourceForm;
        s.parts[WorldPart] = worldFileText(0.5, 0.1, 0.1, -0.5, 300000.25, 5000000.75, "\r\n");
        s.parts[TabPart] = tabFileText(
            {{300000, 5000000, 0, 0}, {300100, 5000000, 200, 0}, {300100, 4999900, 200, 200}});
        s.parts[ResourcePart] = text(resourceV1());
        seeds.write("companions-v1", s.bytes());
        // Only the resource part changes; the world and TAB parts carry over from the seed before.
        s.flags = NamedEntry | WriteRecords;
        ResourceV2Fields v2;
        v2.originX = 12;
        v2.transparent = true;
        v2.red = 200;
        s.parts[ResourcePart] = text(resourceV2Bytes(v2));
        seeds.write("companions-v2", s.bytes());
    }
    {
        Seed s;
        // Format 4 is "GeoSPOT"; the header and rotation companions hold the georeferencing as
        // text.
        s.format = 4;
        s.parts[HeaderPart] = "BYTEORDER I\nLAYOUT BIL\nNROWS 480\nNCOLS 640\nNBANDS 1\n"
                              "NBITS 8\nULXMAP 300000.5\nULYMAP 5000000.5\nXDIM 20\nYDIM 20\n"
                              "MAPUNITS METERS\n";
        s.parts[RotationPart] = "PIXEL_ROTATION_SIN 0.5\nPIXEL_ROTATION_COS 0.866\n";
        seeds.write("geospot", s.bytes());
    }
    return 0;
}
