// Files of the test-side writer open with the size, levels, bands, colour
// space, sample type and metadata they were written with, and every record's
// tables and blocks are where the writer put them.
#include "mg2_file_writer.h"
#include "mg2_opened_image.h"

#include "qm_bufferedFileStream.h"
#include "qm_colorSpace.h"
#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataHandle.h"
#include "qm_pixelLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// One table row: image size, band and level counts, then the record and block sizes handed to the
// grid writer. A record size of 1u << 20 is larger than any image in the table, so such a subband
// fits in one record.
struct FileCase {
    const char* name;
    std::uint32_t width, height, bands, levels;
    std::uint32_t recordWidth, recordHeight, blockWidth, blockHeight;
};

// The file's bytes with a few tables made different from the grid's
// defaults: real codes and a step in the first record, an absent band in
// another, dither offsets on every subband.
mg2test::Mg2File describedFile(const FileCase& c) {
    // Starts from the writer's regular grid and then changes a few tables, so a reader that
    // returned the grid's defaults would fail the comparison.
    mg2test::Mg2File file = mg2test::gridFile(c.width, c.height, c.bands, c.levels, c.recordWidth,
                                              c.recordHeight, c.blockWidth, c.blockHeight);
    // Each subband gets its own dither pair, 3s + 1 and 127 - s, so subband 2 has 7 and 125. A
    // header read from the wrong subband then shows different values.
    for (std::size_t s = 0; s < file.subbands.size(); ++s) {
        file.subbands[s].ditherX = std::uint8_t(3 * s + 1);
        file.subbands[s].ditherY = std::uint8_t(127 - s);
    }
    // The first band of the first record of the first subband is dereferenced without a check, so
    // the grid must give it a table.
    mg2test::Mg2BandTable& first = *file.subbands[0].records[0].bands[0];
    first.step = 2.5f;
    // One symbol per coefficient of a block: a block 16 wide and 8 high has 128 of them. Only the
    // first two are nonzero, and one of those is negative.
    const std::int32_t blockValues = std::int32_t(first.blockWidth * first.blockHeight);
    std::vector<std::int32_t> coefficients(std::size_t(blockValues), 0);
    coefficients[0] = 7;
    coefficients[1] = -300;
    // Only block 0 gets the new symbols. The band's codes are then set from its blocks, so its
    // counts and symbol values differ from the grid's.
    first.blocks[0].symbols = mg2test::symbolsForCoefficients(coefficients);
    mg2test::useCodesForBlocks(first);
    // A record whose middle band (or only band) has no table, and one
    // without any table between two with tables.
    mg2test::Mg2Subband& last = file.subbands.back();
    // c.bands / 2 picks band 0 of a grey file and band 1 of a three-band file. That table is
    // removed from the last record of the last subband.
    last.records.back().bands[c.bands / 2].reset();
    // The break limits this to the first subband with at least three records, and only its record
    // 1 is emptied, which has a record on each side. Files with one record per subband keep all
    // their tables here.
    for (mg2test::Mg2Subband& subband : file.subbands)
        if (subband.records.size() >= 3) {
            for (auto& band : subband.records[1].bands)
                band.reset();
            break;
        }
    return file;
}

// True for 0xFF followed by one of the listed second bytes. Any other pair, including 0xFF with an
// unlisted byte, fails the end-of-block check.
bool isMarker(std::uint8_t first, std::uint8_t second) {
    static const std::set<std::uint8_t> markers = {0xA3, 0xAA, 0xAC, 0xD1, 0xD9};
    return first == 0xFF && markers.count(second) == 1;
}

// Every position at which the writer started something, and where the data
// ends: the metadata block, or the two closing bytes of a file without one.
std::set<std::uint64_t> writtenPositions(const mg2test::Mg2Written& written) {
    const mg2test::Mg2Layout& layout = written.layout;
    // Subband header offsets seed the set. Because it is a set, repeated positions count once and
    // upper_bound finds the next one in file order.
    std::set<std::uint64_t> positions(layout.subbandHeaders.begin(), layout.subbandHeaders.end());
    for (std::size_t s = 0; s < layout.bandTables.size(); ++s)
        for (std::size_t r = 0; r < layout.bandTables[s].size(); ++r)
            for (std::size_t b = 0; b < layout.bandTables[s][r].size(); ++b) {
                // A table offset of 0 is not inserted. Block offsets are inserted for every band,
                // so an absent band adds only what its block list holds.
                if (layout.bandTables[s][r][b] != 0)
                    positions.insert(layout.bandTables[s][r][b]);
                positions.insert(layout.blocks[s][r][b].begin(), layout.blocks[s][r][b].end());
            }
    positions.insert(layout.metadataBlock ? *layout.metadataBlock : layout.fileSize - 2);
    return positions;
}

// Compares every subband, record, band and block of an opened structure with what the writer was
// given and where it put it. ASSERT failures return from this function, so a count mismatch stops
// the walk before it indexes past the described vectors.
void expectStructureAsWritten(MG2LevelStructure& levels, const mg2test::Mg2File& file,
                              const mg2test::Mg2Written& written) {
    ASSERT_EQ(levels.subbandCount(), std::int32_t(file.subbands.size()));
    const std::set<std::uint64_t> positions = writtenPositions(written);
    // Record tables and block data are read only between prepareForDecode and finishDecode. In
    // models that do not keep the file open, this pair also brackets the stream being open.
    levels.prepareForDecode();
    for (std::int32_t s = 0; s < levels.subbandCount(); ++s) {
        SCOPED_TRACE("subband " + std::to_string(s));
        const MG2SubbandHeader& header = levels.subbandHeader(s);
        const mg2test::Mg2Subband& described = file.subbands[std::size_t(s)];
        // The expected size comes from the writer's own subband sizing for this index and level
        // count, not from the header.
        const mg2test::Mg2Size size =
            mg2test::subbandSize(file.width, file.height, file.levels, std::size_t(s));
        EXPECT_EQ(header.size(), Dimensions(std::int32_t(size.width), std::int32_t(size.height)));
        EXPECT_EQ(header.offset(), written.layout.subbandHeaders[std::size_t(s)]);
        EXPECT_EQ(header.ditherOffsetX(), described.ditherX);
        EXPECT_EQ(header.ditherOffsetY(), described.ditherY);
        ASSERT_EQ(header.recordCount(), std::int32_t(described.records.size()));
        for (std::int32_t r = 0; r < header.recordCount(); ++r) {
            const mg2test::Mg2Record& record = described.records[std::size_t(r)];
            const MG2RecordTables& tables = levels.recordTables(s, r);
            EXPECT_EQ(tables.recordIndex(), r);
            EXPECT_EQ(tables.subbandIndex(), s);
            // Records are flat, so both corners have a z of 0.
            EXPECT_EQ(
                tables.rectangle(),
                SupportRectangle(
                    SupportPoint{std::int32_t(record.rect.x0), std::int32_t(record.rect.y0), 0},
                    SupportPoint{std::int32_t(record.rect.x1), std::int32_t(record.rect.y1), 0}));
            ASSERT_EQ(tables.bandCount(), std::int32_t(file.bands));
            for (std::int32_t b = 0; b < tables.bandCount(); ++b) {
                const MG2BandTable& table = tables.band(b);
                const auto& describedTable = record.bands[std::size_t(b)];
                // An empty table must match a band that the described record reset. The continue
                // skips every value check for it, since it has no blocks to compare.
                ASSERT_EQ(table.isEmpty(), !describedTable.has_value());
                if (!describedTable)
                    continue;
                EXPECT_EQ(table.codeCounts(), describedTable->counts);
                EXPECT_EQ(std::vector<std::uint8_t>(table.symbolValues().begin(),
                                                    table.symbolValues().end()),
                          describedTable->symbols);
                EXPECT_EQ(table.baseStep(), describedTable->step);
                EXPECT_EQ(table.blockSize(), Dimensions(std::int32_t(describedTable->blockWidth),
                                                        std::int32_t(describedTable->blockHeight)));
                // The expected block count is computed from the record rectangle and the described
                // band's own block size, the same way the writer computed it.
                ASSERT_EQ(std::size_t(table.blockCount()),
                          mg2test::blockCount(record.rect, describedTable->blockWidth,
                                              describedTable->blockHeight));
                // Columns times rows must equal the count, so no partial row or column is dropped.
                // BlockGeometry checks the rounding with actual numbers.
                EXPECT_EQ(table.blockColumns() * table.blockRows(), table.blockCount());
                const auto& offsets =
                    written.layout.blocks[std::size_t(s)][std::size_t(r)][std::size_t(b)];
                for (std::int32_t k = 0; k < table.blockCount(); ++k) {
                    ASSERT_EQ(table.blockOffset(k), offsets[std::size_t(k)]);
                    // A block reaches whatever the writer put after it.
                    EXPECT_EQ(std::uint64_t(table.blockOffset(k)) + table.blockLength(k),
                              *positions.upper_bound(table.blockOffset(k)))
                        << "record " << r << " band " << b << " block " << k;
                    // A block starts with its marker and runs up to the next
                    // marker, whatever follows it in the file.
                    std::span<const std::uint8_t> data = levels.blockData(table, k);
                    // blockData returns the block plus two more bytes, so its last two bytes are
                    // the following marker. Requiring at least four bytes leaves room for both the
                    // opening marker and that closing one.
                    ASSERT_EQ(data.size(), table.blockLength(k) + 2);
                    ASSERT_GE(data.size(), 4u);
                    EXPECT_EQ(data[0], 0xFF);
                    EXPECT_EQ(data[1], 0xA3);
                    EXPECT_TRUE(isMarker(data[data.size() - 2], data[data.size() - 1]))
                        << "record " << r << " band " << b << " block " << k;
                }
            }
        }
    }
    // Pairs the prepareForDecode above, so the structure is back in its opened state for the next
    // model.
    levels.finishDecode();
}

TEST(MG2Image, WrittenFilesOpenWithTheirStructure) {
    // Nine files from one to nine levels, grey and three-band. They mix single-record subbands
    // with many small records, and block sizes range from 4 to 64.
    const FileCase cases[] = {
        {"grey, 1 level, one record per subband", 65, 33, 1, 1, 1u << 20, 1u << 20, 16, 8},
        {"grey, 2 levels, many records", 301, 199, 1, 2, 32, 24, 16, 16},
        {"RGB, 3 levels, many records", 300, 200, 3, 3, 32, 32, 64, 16},
        {"RGB, 4 levels, one record per subband", 127, 255, 3, 4, 1u << 20, 1u << 20, 64, 64},
        {"grey, 5 levels, odd sizes", 333, 97, 1, 5, 8, 8, 4, 4},
        {"RGB, 6 levels, records of one column", 641, 479, 3, 6, 1u << 20, 16, 32, 8},
        {"grey, 7 levels", 1001, 129, 1, 7, 64, 64, 64, 64},
        {"grey, 8 levels, one record per subband", 259, 257, 1, 8, 1u << 20, 1u << 20, 32, 32},
        {"RGB, 9 levels, many records", 601, 389, 3, 9, 40, 40, 16, 16},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const mg2test::Mg2File file = describedFile(c);
        const mg2test::Mg2Written written = mg2test::writeFile(file);
        // Models 0 to 7 are every model that MemoryModels accepts. Each one is opened from the
        // same bytes and walked in full.
        for (std::int32_t model = 0; model <= 7; ++model) {
            SCOPED_TRACE("memory model " + std::to_string(model));
            OpenedImage opened(written.bytes, model);
            // The message is only built when the assertion fails, which is when thrown holds a
            // value.
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            const MG2Image& image = *opened.image;
            EXPECT_EQ(image.getWidth(), std::int32_t(c.width));
            EXPECT_EQ(image.getHeight(), std::int32_t(c.height));
            EXPECT_EQ(image.getNumBands(), std::int32_t(c.bands));
            EXPECT_EQ(image.getNumLevels(), std::int32_t(c.levels));
            // A file whose version field was left unset comes back as 1.0.0.
            EXPECT_EQ(image.getVersion(), (std::array<std::uint8_t, 3>{1, 0, 0}));
            // One band is expected to open as grayscale and three bands as RGB; no other band
            // count appears in the table.
            EXPECT_EQ(image.colorSpace().code(),
                      c.bands == 1 ? ColorSpace::grayscale : ColorSpace::rgb);
            EXPECT_EQ(image.sampleType(), SampleType::uint8);
            // No metadata block was written, so the database holds no records, dither stays on and
            // there is no georeference.
            EXPECT_TRUE(image.getMetadata().database().records().empty());
            EXPECT_TRUE(image.dither());
            EXPECT_FALSE(image.hasGeoreference());
            expectStructureAsWritten(opened.levels(), file, written);
        }
    }
}

// The written metadata entries drive the image's properties. NO_DITHER turns dithering off in both
// the image and the level structure, and the origin and resolutions give a georeference.
TEST(MG2Image, PropertiesComeFromTheMetadata) {
    mg2test::Mg2File file = mg2test::gridFile(120, 80, 1, 2, 64, 64, 32, 32);
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::XY_ORIGIN", std::vector<double>{5000.0, 9000.0}});
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.5}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{0.5}});
    file.metadata->entries.push_back({"IMAGE::NO_DITHER", std::vector<std::uint8_t>{1}});
    file.colourScheme = ColorSpace::multispectral;
    // With data type 2 and 12 bits per sample, the test expects 16-bit unsigned samples, with the
    // 12 bits kept in the pixel layout.
    file.dataType = 2;
    file.bitsPerSample = 12;
    OpenedImage opened(mg2test::writeFile(file).bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    const MG2Image& image = *opened.image;
    EXPECT_EQ(image.colorSpace().code(), ColorSpace::multispectral);
    EXPECT_EQ(image.sampleType(), SampleType::uint16);
    EXPECT_EQ(image.pixelLayout().bitsPerSample(), 12);
    EXPECT_FALSE(image.dither());
    EXPECT_FALSE(opened.levels().ditherFlag());
    ASSERT_TRUE(image.hasGeoreference());
    double value = 0;
    // The getters write into their argument. value is reused, so each EXPECT reads only what the
    // call just before it stored.
    image.xOrigin(value);
    EXPECT_EQ(value, 5000.0);
    image.yResolution(value);
    EXPECT_EQ(value, 0.5);
    // COLOR_SCHEME is not among the written entries, yet the image's metadata is expected to have
    // it, next to the written X_RESOLUTION.
    EXPECT_TRUE(image.getMetadata().hasKey("IMAGE::COLOR_SCHEME"));
    EXPECT_TRUE(image.getMetadata().hasKey("IMAGE::X_RESOLUTION"));
}

TEST(MG2Image, VersionsAndMagic) {
    struct VersionCase {
        std::array<std::uint8_t, 3> version;
        bool opens;
    };
    // Every version with major 0 opens, and so does 1.0 with any last byte. 1.1.0 and any larger
    // major number are refused.
    const VersionCase cases[] = {
        {{0, 9, 3}, true}, {{0, 0, 0}, true},  {{0, 255, 1}, true}, {{1, 0, 0}, true},
        {{1, 0, 7}, true}, {{1, 1, 0}, false}, {{2, 0, 0}, false},  {{255, 0, 0}, false},
    };
    for (const VersionCase& c : cases) {
        mg2test::Mg2File file = mg2test::gridFile(40, 40, 1, 1, 64, 64, 16, 16);
        file.version = c.version;
        OpenedImage opened(mg2test::writeFile(file).bytes);
        // The trace shows major × 1000 + minor, so 0.9.3 shows 9, and 1.0.7 shows 1000 just like
        // 1.0.0; the last byte is not in it.
        SCOPED_TRACE(int(c.version[0]) * 1000 + c.version[1]);
        if (c.opens) {
            ASSERT_FALSE(opened.thrown) << opened.thrown->text;
            EXPECT_EQ(opened.image->getVersion(), c.version);
        } else {
            ASSERT_TRUE(opened.thrown);
            EXPECT_EQ(opened.thrown->type, "UnsupportedVersionException");
            // The refusal text is the two catalogue messages joined by one space.
            EXPECT_EQ(opened.thrown->text, messageText(Message::unsupportedVersion) + " " +
                                               messageText(Message::newerImageVersion));
        }
    }

    // The file would open untouched. Changing only its byte at index 3 makes it refused with a
    // plain Exception rather than a version exception.
    Bytes bytes = mg2test::writeFile(mg2test::gridFile(40, 40, 1, 1, 64, 64, 16, 16)).bytes;
    bytes[3] = 'D';
    OpenedImage wrongMagic(bytes);
    ASSERT_TRUE(wrongMagic.thrown);
    EXPECT_EQ(wrongMagic.thrown->type, "Exception");
    EXPECT_EQ(wrongMagic.thrown->text, messageText(Message::notMrSIDImage));
}

TEST(MG2Image, MemoryModels) {
    const Bytes bytes = mg2test::writeFile(mg2test::gridFile(100, 60, 1, 2, 32, 32, 16, 16)).bytes;
    struct ModelCase {
        std::int32_t model;
        bool indexed, keepsOpen, caches;
    };
    // From this table: odd models keep the file open, models 2 and 3 are the only ones without the
    // indexed structure, and only 6 and 7 cache record tables.
    const ModelCase cases[] = {
        {0, true, false, false}, {1, true, true, false},  {2, false, false, false},
        {3, false, true, false}, {4, true, false, false}, {5, true, true, false},
        {6, true, false, true},  {7, true, true, true},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.model);
        OpenedImage opened(bytes, c.model);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        MG2LevelStructure& levels = opened.levels();
        // dynamic_cast gives a null pointer unless the structure is, or derives from, the indexed
        // kind.
        EXPECT_EQ(dynamic_cast<MG2IndexedLevelStructure*>(&levels) != nullptr, c.indexed);
        EXPECT_EQ(levels.keepsFileOpen(), c.keepsOpen);
        // After opening, the stream is open exactly when the model keeps it open.
        EXPECT_EQ(levels.stream().isOpen(), c.keepsOpen);
        EXPECT_EQ(levels.cachesRecordTables(), c.caches);
        EXPECT_EQ(opened.image->memoryModel(), c.model);
        // The image's own stream is left closed; the structure reads its own.
        EXPECT_FALSE(opened.stream.isOpen());
        EXPECT_NE(&levels.stream(), &opened.stream);

        levels.prepareForDecode();
        EXPECT_TRUE(levels.stream().isOpen());
        // The test relies on subband 6 of this 100 by 60, two-level file having at least two
        // records.
        const MG2RecordTables* first = &levels.recordTables(6, 0);
        const MG2RecordTables* second = &levels.recordTables(6, 1);
        // Without caching, both calls return the same object, refilled for each record. With
        // caching, each record has its own.
        EXPECT_EQ(first == second, !c.caches);
        // Asking for record 0 again returns the first address in every model. That is either the
        // cached object, or the one shared object now refilled with record 0, as recordIndex
        // confirms.
        EXPECT_EQ(&levels.recordTables(6, 0) == first, true);
        EXPECT_EQ(levels.recordTables(6, 0).recordIndex(), 0);
        levels.finishDecode();
        // finishDecode closes the stream again unless the model keeps it open.
        EXPECT_EQ(levels.stream().isOpen(), c.keepsOpen);
    }
    // One model just above the valid 0 to 7, one just below, and one far outside all fail with the
    // same catalogued text.
    for (const std::int32_t model : {8, -1, 100}) {
        OpenedImage opened(bytes, model);
        ASSERT_TRUE(opened.thrown);
        EXPECT_EQ(opened.thrown->type, "Exception");
        EXPECT_EQ(opened.thrown->text, "[4][2422]Invalid MrSID Memory Model.");
    }
}

TEST(MG2Image, CloneReadsThroughItsOwnStream) {
    const mg2test::Mg2File file = mg2test::gridFile(90, 70, 3, 2, 16, 16, 8, 8);
    const mg2test::Mg2Written written = mg2test::writeFile(file);
    // Models 1, 2 and 6 cover a kept-open stream, the non-indexed structure and cached tables.
    for (const std::int32_t model : {1, 2, 6}) {
        OpenedImage opened(written.bytes, model);
        ASSERT_FALSE(opened.thrown) << opened.thrown->text;
        // The clone has the same dynamic type and the same flags, but a stream of its own.
        std::unique_ptr<MG2LevelStructure> clone = opened.levels().clone();
        EXPECT_EQ(typeid(*clone), typeid(opened.levels()));
        EXPECT_NE(&clone->stream(), &opened.levels().stream());
        EXPECT_EQ(clone->keepsFileOpen(), opened.levels().keepsFileOpen());
        EXPECT_EQ(clone->cachesRecordTables(), opened.levels().cachesRecordTables());
        EXPECT_EQ(clone->ditherFlag(), opened.levels().ditherFlag());
        EXPECT_STREQ(clone->streamName(), "bytes");
        EXPECT_EQ(clone->width(), 90);
        // The full structure walk through the clone must match the writer's layout, all read
        // through the clone's own stream.
        expectStructureAsWritten(*clone, file, written);
    }
}

TEST(MG2Image, StreamsThatCannotServe) {
    const Bytes bytes = mg2test::writeFile(mg2test::gridFile(40, 40, 1, 1, 64, 64, 16, 16)).bytes;
    // A memory-only stream cannot be duplicated for the level structure.
    BufferedFileStream memory;
    // Opening with no file name and mode w+b gives a memory-only stream. The image cannot
    // duplicate it for its level structure, so the constructor throws an IOException of kind 9.
    ASSERT_TRUE(memory.open(nullptr, "w+b", nullptr));
    ASSERT_TRUE(memory.write(bytes.data(), bytes.size()));
    const auto notDuplicable = thrownBy([&] { MG2Image image(memory, 0); });
    ASSERT_TRUE(notDuplicable);
    EXPECT_EQ(notDuplicable->type, "IOException");
    EXPECT_EQ(notDuplicable->ioKind, 9);

    // A null stream is refused at construction with the same IOException kind.
    const auto noStream = thrownBy([&] { MG2LevelStructure levels(nullptr, true, false, false); });
    ASSERT_TRUE(noStream);
    EXPECT_EQ(noStream->type, "IOException");
    EXPECT_EQ(noStream->ioKind, 9);

    // A close that fails at the end of a decode.
    MG2LevelStructure levels(std::make_unique<BytesStream>(bytes), true, false, false);
    EXPECT_FALSE(levels.stream().isOpen());
    levels.prepareForDecode();
    auto& stream = static_cast<BytesStream&>(levels.stream());
    // With close made to fail, finishDecode throws kindClose. Failing is switched off afterwards
    // so later closes succeed.
    stream.setFailingClose(true);
    const auto closing = thrownBy([&] { levels.finishDecode(); });
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->type, "IOException");
    EXPECT_EQ(closing->ioKind, IOException::kindClose);
    stream.setFailingClose(false);

    // A stream that does not open again for the next decode.
    levels.finishDecode();
    stream.setFailingOpen(true);
    // prepareForDecode reopens the stream and passes on a failed open as kindOpen.
    const auto reopening = thrownBy([&] { levels.prepareForDecode(); });
    ASSERT_TRUE(reopening);
    EXPECT_EQ(reopening->type, "IOException");
    EXPECT_EQ(reopening->ioKind, IOException::kindOpen);
}

TEST(MG2Image, BlockGeometry) {
    // A record 300 coefficients wide in blocks of 64: five columns, the last
    // one 44 wide; its two rows of 40 and 10.
    mg2test::Mg2File file = mg2test::gridFile(1200, 200, 1, 1, 300, 50, 64, 40);
    OpenedImage opened(mg2test::writeFile(file).bytes);
    ASSERT_FALSE(opened.thrown) << opened.thrown->text;
    MG2LevelStructure& levels = opened.levels();
    levels.prepareForDecode();
    const MG2BandTable& table = levels.recordTables(0, 0).band(0);
    EXPECT_EQ(levels.recordTables(0, 0).rectangle().width(), 300);
    // 300 / 64 rounds up to 5 columns, since 4 × 64 = 256 leaves 44. 50 / 40 rounds up to 2 rows,
    // so there are 5 × 2 = 10 blocks.
    EXPECT_EQ(table.blockColumns(), 5);
    EXPECT_EQ(table.blockRows(), 2);
    EXPECT_EQ(table.blockCount(), 10);
    levels.finishDecode();
}

TEST(MG2Image, RegionDecodersTakeEveryLevel) {
    OpenedImage opened(mg2test::writeFile(mg2test::gridFile(40, 40, 1, 1, 64, 64, 16, 16)).bytes);
    ASSERT_FALSE(opened.thrown);
    // The region decoder must accept both level and magnification requests. The image must hand
    // out the same level structure the helper gives.
    const std::unique_ptr<RegionDecoder> decoder = opened.image->createRegionDecoder();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(decoder->acceptsLevel());
    EXPECT_TRUE(decoder->acceptsMagnification());
    EXPECT_EQ(opened.image->getMG2Levels(), &opened.levels());
}

} // namespace
