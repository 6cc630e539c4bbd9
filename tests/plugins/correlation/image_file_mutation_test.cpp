// Bounded random mutations of trailers, TIFF directories, resource files and
// GeoSPOT headers: every input is refused or read without a fault (run
// under ASan and UBSan), and what the writers produce stays sound.

#include "correlation_file.h"
#include "file_px_stream.h"
#include "geospot_source.h"
#include "memory_px_stream.h"
#include "resource_file_format.h"
#include "resource_file_writer.h"
#include "stored_record_writer.h"
#include "temp_folder.h"
#include "tiff_writer.h"
#include "trailer_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using namespace correlation_test;

// Feeds randomly damaged trailer images, TIFF files, resource files and GeoSPOT header texts to
// the readers and writers, counting on ASan and UBSan to catch faults. Object wraps a
// CorrelationFile over an in-memory or on-disk stream and drives it the way a client does: set the
// format and path, then query sources, records and entry names. For trailers and resource files
// each round also writes a record and checks the result. A refused write leaves the bytes
// unchanged, only the tail may change, and a readable input stays readable with the written value.
// Fixed generator seeds make every run repeat the same inputs.
constexpr int kRounds = 1500;

// Applies 1 to 6 edits: a random byte (two chances in five), a single bit flip, a deleted byte, or
// truncation at the chosen position. Edits stop early once the bytes are empty, since truncating
// at position 0 empties them.
std::vector<uint8_t> mutated(const std::vector<uint8_t>& original, std::mt19937& random) {
    std::vector<uint8_t> bytes = original;
    const int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        const auto at = random() % bytes.size();
        switch (random() % 5) {
        case 0:
        case 1:
            bytes[at] = static_cast<uint8_t>(random());
            break;
        case 2:
            bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << (random() % 8)));
            break;
        case 3:
            bytes.erase(bytes.begin() + static_cast<long>(at));
            break;
        default:
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

// One correlation object, driven as a client does: over bytes in memory,
// or over a file opened for writing (writes replace the file).
struct Object {
    // The members are declared in the order memory, onDisk, file. That order lets the initializer
    // pass memory.get() to file safely.
    Object(std::vector<uint8_t> bytes, const char* format)
        : memory(std::make_unique<MemoryPxStream>(std::move(bytes), "/nonexistent/image.img")),
          file(memory.get()) {
        prepare(format);
    }
    // The stream is opened (with 1) before prepare, so the attributes are set on an open stream.
    Object(const std::string& path, const char* format)
        : onDisk(std::make_unique<FilePxStream>(path)), file(onDisk.get()) {
        onDisk->open(1);
        prepare(format);
    }
    void prepare(const char* format) {
        set(CorrelationImageFormat, format);
        set(CorrelationImagePath, &path);
    }
    int set(int id, const void* pointer) {
        const PxAttributeValue slot = correlationSlot(pointer);
        return file.setAttribute(id, &slot);
    }
    int get(int id, const void* pointer) {
        PxAttributeValue slot = correlationSlot(pointer);
        return file.getAttribute(id, &slot);
    }
    // Everything a client may ask of "Image File".
    void exercise() {
        PxAttributeValue slot{};
        file.getAttribute(CorrelationSourceList, &slot);
        // Asks for the unnamed record, a named one, and a name absent from the seeds.
        for (const char* entry : {"", "second", "none"}) {
            CorrelationRecord record;
            record.sourceName = "Image File";
            record.entryName = entry;
            record.width = 100;
            record.height = 50;
            if (get(CorrelationRecordData, &record) == 1) {
                for (int32_t i = 0; i < record.clipCount; ++i)
                    ASSERT_LE(record.clipBoundaries[i].pointCount, 10 * record.clipCount + 4);
            }
        }
        CorrelationNameList names = {"Image File"};
        get(CorrelationEntryNames, &names);
    }

    std::string path = "/nonexistent/image.img";
    std::unique_ptr<MemoryPxStream> memory;
    std::unique_ptr<FilePxStream> onDisk;
    correlation::CorrelationFile file;
};

// Builds an unmutated little-endian trailer image. It holds a colour table filled with 90, polygon
// items, a short body, long bodies named "first" and "second", and unnamed long and short records.
std::vector<uint8_t> trailerSeed() {
    TrailerImageBuilder b(600);
    LongBodyFields first, second;
    first.name = "first";
    second.name = "second";
    second.words[5] = 3;
    std::vector<uint8_t> longBodies = longBodyBytes(first, ByteOrder::Little);
    const auto more = longBodyBytes(second, ByteOrder::Little);
    longBodies.insert(longBodies.end(), more.begin(), more.end());
    ShortBodyFields shortBody;
    shortBody.name = "second";
    std::array<uint8_t, 256> table{};
    table.fill(90);
    b.add(12, 1, colourBlockBytes(1, table, ByteOrder::Little));
    b.add(5, 3, polygonItems(25, 4, ByteOrder::Little));
    b.add(4, 1, shortBodyBytes(shortBody, ByteOrder::Little));
    b.add(18, 2, longBodies);
    b.add(14, 1, unnamedLongRecordBytes(0x4949, 50, 100, first, ByteOrder::Little));
    b.add(2, 1, unnamedShortRecordBytes(0x4949, 50, 100, {}, ByteOrder::Little));
    return b.bytes();
}

TEST(ImageFileMutations, Trailers) {
    std::mt19937 random(21);
    const std::vector<uint8_t> seed = trailerSeed();
    const TempFolder folder("corr_mutation");
    const std::string image = folder.path("image.rlc");
    for (int round = 0; round < kRounds; ++round) {
        std::vector<uint8_t> bytes = mutated(seed, random);
        // Keep the signature often enough that the directory is reached.
        if (round % 2 == 0 && bytes.size() > 344)
            std::copy(seed.end() - 344, seed.end() - 320, bytes.end() - 344);
        for (const char* format : {"RLC", "QDS", "QD4"}) {
            Object object(bytes, format);
            ASSERT_NO_FATAL_FAILURE(object.exercise());
        }
        CorrelationRecord before;
        before.sourceName = "Image File";
        // Records whether the damaged input was readable before writing, for the check at the end
        // of the round.
        const bool readable = Object(bytes, "RLC").get(CorrelationRecordData, &before) == 1;
        writeBytesFile(image, bytes);
        CorrelationRecord record;
        record.sourceName = "Image File";
        record.originX = round;
        // Writes through a file stream so the write replaces the file on disk.
        const int written = Object(image, "RLC").set(CorrelationRecordData, &record);
        const std::vector<uint8_t> now = readBytesFile(image);
        // Exactly one entry means the write left no temporary file beside the image.
        ASSERT_EQ(folder.entryCount(), 1u) << "a temporary file stays behind";
        if (written != 1) {
            ASSERT_EQ(now, bytes) << "a refused write changes nothing";
            continue;
        }
        ASSERT_GE(now.size(), bytes.size());
        // Everything except the last 552 bytes must come through a write unchanged. Inputs shorter
        // than 552 bytes have no protected prefix.
        const size_t kept = bytes.size() >= 552 ? bytes.size() - 552 : 0;
        ASSERT_TRUE(
            std::equal(bytes.begin(), bytes.begin() + static_cast<long>(kept), now.begin()));
        // A file that was readable still is, and gives the written record.
        Object reader(now, "RLC");
        CorrelationRecord back;
        back.sourceName = "Image File";
        if (reader.get(CorrelationRecordData, &back) == 1) {
            ASSERT_EQ(back.originX, round);
        } else {
            // A failed read-back is allowed only when the input was already unreadable.
            ASSERT_FALSE(readable) << round;
        }
    }
}

TEST(ImageFileMutations, TiffDirectories) {
    std::mt19937 random(22);
    std::vector<std::vector<uint8_t>> seeds;
    // Each byte order adds two seeds: one with three double-valued tags, and one whose tag 33535
    // points at a private directory of colour, unnamed-record and long-body blocks. Rounds take
    // the four seeds in turn.
    for (ByteOrder order : {ByteOrder::Little, ByteOrder::Big}) {
        TiffBuilder geo(order);
        geo.doubles(33550, {2, 2, 0});
        geo.doubles(33920, std::vector<double>(16, 0.5));
        geo.doubles(33922, {0, 0, 0, 5, 5, 0});
        seeds.push_back(geo.bytes());

        TiffBuilder tiff(order);
        LongBodyFields body;
        body.name = "second";
        body.gamma = 0.7;
        std::array<uint8_t, 256> table{};
        const std::vector<PrivateEntryFields> entries = {
            {12, 1, tiff.block(colourBlockBytes(1, table, ByteOrder::Little))},
            {14, 1, tiff.block(unnamedLongRecordBytes(0x4949, 5, 5, body, ByteOrder::Little))},
            {18, 1, tiff.block(longBodyBytes(body, ByteOrder::Little))}};
        tiff.longValue(33535, tiff.block(privateDirectoryBytes(entries, order)));
        seeds.push_back(tiff.bytes());
    }
    for (int round = 0; round < kRounds; ++round) {
        Object object(mutated(seeds[round % seeds.size()], random), "TIFF");
        ASSERT_NO_FATAL_FAILURE(object.exercise());
    }
}

TEST(ImageFileMutations, ResourceFiles) {
    std::mt19937 random(23);
    std::vector<uint8_t> body = shortBodyBytes({}, ByteOrder::Big);
    // The first seed is a version-1 file with three entries in mixed byte orders. The second is an
    // empty version-2 file.
    const std::vector<std::vector<uint8_t>> seeds = {
        resourceV1Bytes(
            {{260, ByteOrder::Big, body},
             {258, ByteOrder::Little, unnamedShortRecordBytes(0x4949, 5, 5, {}, ByteOrder::Little)},
             {261, ByteOrder::Big, polygonItems(13, 0, ByteOrder::Big)}}),
        resourceV2Bytes({})};
    correlation::ClipBoundaryStore clips;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<uint8_t> bytes = mutated(seeds[round % seeds.size()], random);
        const correlation::ResourceBytes view(bytes);
        bool readable = false;
        for (bool unnamed : {true, false}) {
            CorrelationRecord record;
            record.entryName = unnamed ? "" : "x";
            const bool read = correlation::readResourceRecord(view, unnamed, clips, record);
            // Only the unnamed read counts as readable, because the written record is read back
            // unnamed.
            readable = readable || (unnamed && read);
        }
        // Called only to exercise the name scan on damaged input. Its result is not checked.
        correlation::resourceRecordNames(view);
        CorrelationRecord written;
        written.originX = round;
        written.rotation = 17;
        for (int kind : {1, 2}) {
            const auto contents = kind == 1 ? correlation::resourceV1Contents(view, written)
                                            : correlation::resourceV2Contents(view, written);
            // A null result means the writer refused this input, so there is nothing to read back.
            if (!contents)
                continue;
            // A file that was readable still is, and gives the written record.
            CorrelationRecord back;
            // Reading back uses the same kind as the writer that produced the contents.
            back.imageKind = kind;
            if (correlation::readResourceRecord(*contents, true, clips, back)) {
                ASSERT_EQ(back.originX, round);
            } else {
                ASSERT_FALSE(readable) << round << " " << kind;
            }
        }
    }
}

TEST(ImageFileMutations, GeoSpotHeaders) {
    std::mt19937 random(24);
    // The seed text ends without a line feed, so truncations also cut into the last line.
    const std::string text = "ULXMAP 452000.5\nULYMAP 5410000.25\nXDIM 2\nYDIM 4\nMAPUNITS feet\n"
                             "PIXEL_ROTATION_SIN 0.5";
    const std::vector<uint8_t> seed(text.begin(), text.end());
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<uint8_t> bytes = mutated(seed, random);
        const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        // "X" is a short key that also matches inside longer keys, which exercises partial
        // matches.
        for (const char* key : {"ULXMAP", "YDIM", "MAPUNITS", "PIXEL_ROTATION_SIN", "X"}) {
            const auto after = correlation::findHeaderKey(key, view);
            if (after) {
                // The view after a found key must lie entirely within the input text.
                ASSERT_GE(after->data(), view.data());
                ASSERT_LE(after->data() + after->size(), view.data() + view.size());
            }
            correlation::headerNumber(key, view);
            correlation::headerWord(key, view);
        }
    }
}

} // namespace
