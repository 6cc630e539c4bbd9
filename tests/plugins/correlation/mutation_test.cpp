// Bounded random mutations of world files, TAB files and stored records:
// every input must be refused or read without a fault (run under ASan and
// UBSan), and whatever is read must be finite.

#include "clip_boundaries.h"
#include "stored_record_writer.h"
#include "stored_records.h"
#include "tab_file_source.h"
#include "text_fixtures.h"
#include "world_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace correlation;
using correlation_test::ByteOrder;

// Feeds randomly damaged world files, TAB files, clip boundary items and stored record bodies to
// the parsers and appliers, counting on ASan and UBSan to catch faults. Each test parses a damaged
// copy of a valid seed and, whenever parsing succeeds, checks that the derived values are finite
// and bounded. mutated works on both strings and byte vectors. Fixed generator seeds make every
// run repeat the same inputs.
constexpr int kRounds = 3000;

// Applies 1 to 8 edits: replace, delete, insert or truncate. Replace and delete are skipped on
// empty input. Insert and truncate still work at position 0.
template <class Bytes> Bytes mutated(const Bytes& original, std::mt19937& random) {
    Bytes bytes = original;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
        const auto at = bytes.empty() ? 0 : random() % bytes.size();
        switch (random() % 4) {
        case 0:
            if (!bytes.empty())
                bytes[at] = static_cast<typename Bytes::value_type>(random());
            break;
        case 1:
            if (!bytes.empty())
                bytes.erase(bytes.begin() + static_cast<long>(at));
            break;
        case 2:
            bytes.insert(
                bytes.begin() + static_cast<long>(at),
                static_cast<typename Bytes::value_type>("0123456789.-+e\n\r ,()!"[random() % 22]));
            break;
        default:
            bytes.resize(at);
            break;
        }
    }
    return bytes;
}

TEST(Mutations, WorldFiles) {
    std::mt19937 random(11);
    const std::string seed =
        correlation_test::worldFileText(0.5, 0.25, 0.25, -0.5, 452000.125, 5410000.75, "\r\n");
    for (int round = 0; round < kRounds; ++round) {
        const auto terms = pw::parseWorldFile(mutated(seed, random));
        if (!terms)
            continue;
        // Any world file that parses must yield six finite terms.
        for (double v : {terms->a, terms->d, terms->b, terms->e, terms->c, terms->f})
            ASSERT_TRUE(std::isfinite(v));
        // Each geometry uses a random height from 1 to 100000. Only geometry that is produced gets
        // formatted back, to exercise the round trip.
        if (const auto geometry = pw::worldFileGeometry(*terms, 1 + random() % 100000)) {
            ASSERT_TRUE(std::isfinite(geometry->rotationDegrees));
            pw::formatWorldFile(pw::worldFileTerms(geometry->originX, geometry->originY,
                                                   geometry->pixelSizeX, geometry->pixelSizeY,
                                                   geometry->rotationDegrees, 10));
        }
    }
}

TEST(Mutations, TabFiles) {
    std::mt19937 random(12);
    const std::string seed = correlation_test::tabFileText(
        {{1000, 2000, 0, 0}, {1100, 2000, 100, 0}, {1000, 1900, 0, 100}, {1100, 1900, 100, 100}});
    for (int round = 0; round < kRounds; ++round) {
        const TabFile tab = parseTabFile(mutated(seed, random));
        // However much the text is damaged, the parser keeps no more than kMaxTabControlPoints
        // points.
        ASSERT_LE(tab.points.size(), kMaxTabControlPoints);
        CorrelationRecord record;
        // A random height from 0 to 99999, including 0, feeds the control-point placement.
        record.height = random() % 100000;
        if (applyTabControlPoints(tab.points, record)) {
            ASSERT_TRUE(std::isfinite(record.originX) && std::isfinite(record.originY));
            ASSERT_TRUE(std::isfinite(record.pixelsPerUnitX) &&
                        std::isfinite(record.pixelsPerUnitY));
        }
    }
}

TEST(Mutations, StoredRecordsAndClipBoundaries) {
    std::mt19937 random(13);
    std::vector<uint8_t> clipSeed = correlation_test::polygonItems(25, 4, ByteOrder::Little);
    // Appends one clip item for each kind from 0 to 4, each with flag 4 and a count of 3, after
    // the polygon items.
    for (uint8_t kind = 0; kind <= 4; ++kind) {
        correlation_test::ClipItemFields item;
        item.kind = kind;
        item.flag = 4;
        item.count = 3;
        const auto bytes = correlation_test::clipItemBytes(item, ByteOrder::Little);
        clipSeed.insert(clipSeed.end(), bytes.begin(), bytes.end());
    }
    const auto longSeed = correlation_test::longBodyBytes({}, ByteOrder::Little);
    ClipBoundaryStore store;
    for (int round = 0; round < kRounds; ++round) {
        auto clips = mutated(clipSeed, random);
        CorrelationRecord record;
        // Integer division drops a partial trailing item. Reading whole items must always succeed
        // and give one boundary per item.
        ASSERT_TRUE(readClipBoundaries(clips.data(), clips.size() / kClipItemSize, store, record));
        ASSERT_EQ(static_cast<size_t>(record.clipCount), clips.size() / kClipItemSize);
        for (int32_t i = 0; i < record.clipCount; ++i)
            ASSERT_LE(record.clipBoundaries[i].pointCount, 4 + 10 * record.clipCount);

        auto body = mutated(longSeed, random);
        // Resizing to the fixed body-plus-words size keeps the decoders within bounds, whatever
        // length the mutation left.
        body.resize(kLongBodySize + kRecordWordsSize);
        // Tries 24 type values with the byte swap before decoding.
        const int type = static_cast<int>(random() % 24);
        swapRecord(body.data(), body.size(), type);
        record.width = random();
        record.height = random();
        applyLongRecord(decodeLongBody(body.data()), record);
        applyShortRecord(decodeShortBody(body.data()), record);
        // Both appliers run on the same bytes with random sizes, and pixelsPerUnitX must still not
        // be zero afterwards.
        EXPECT_NE(record.pixelsPerUnitX, 0);
    }
}

} // namespace
