/*
 * Tests the ClassicalTagTable C interface, a growable array of named tag entries. Each entry holds
 * a type code, a few dimensions, an element count, and either a value buffer or an array of texts.
 * Calls answer an index or 0 on success and negative codes on failure: -1 for an absent or
 * over-long name or an unusable table, -4 for a table not set up, -6 for a null argument, -7 for
 * bad dimensions or counts, and -9 for an index out of range. A fresh table holds the start entry
 * IMAGE::SOM. Adding a name already present removes the old entry and appends the new one, and
 * removals can be deferred until settleClassicalTagTable.
 */
#include "classical_tags.h"
#include "qm_classicalTagTable.h"
#include "qm_metadataValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

using Names = std::vector<std::string>;

// Combines the gtest base with the fixture that supplies table. element reads one stored value
// with memcpy, so a value buffer of any alignment can be read as T.
class ClassicalTagTableTest : public ::testing::Test, public test::TagTableFixture {
protected:
    template <typename T> T element(int32_t entry, int32_t index) const {
        T value;
        std::memcpy(&value, static_cast<const T*>(table.entries[entry].values) + index,
                    sizeof value);
        return value;
    }
};

TEST_F(ClassicalTagTableTest, FreshTableHoldsTheStartEntry) {
    // A check answer of 0 means the table is usable. The start entry has one dimension of size 1
    // holding the single value 1.
    EXPECT_EQ(checkClassicalTagTable(&table), 0);
    EXPECT_EQ(table.version, 1);
    EXPECT_EQ(table.reserved, 0);
    EXPECT_EQ(table.capacity, 100);
    EXPECT_EQ(table.state, 0);
    EXPECT_EQ(names(), Names{"IMAGE::SOM"});
    const ClassicalTagEntry& start = table.entries[0];
    EXPECT_EQ(start.type, 2u);
    EXPECT_EQ(start.dimensionCount, 1);
    EXPECT_EQ(start.dimensions[0], 1);
    EXPECT_EQ(start.elementCount, 1);
    EXPECT_EQ(element<uint16_t>(0, 0), 1);
}

TEST_F(ClassicalTagTableTest, SameNameReplacesTheEarlierEntry) {
    EXPECT_EQ(add<uint8_t>("A", 1, {2}, {1, 2}), 1);
    // Re-adding A while it is last answers 1 again and swaps in the three new values.
    EXPECT_EQ(add<uint8_t>("A", 1, {3}, {7, 8, 9}), 1);
    EXPECT_EQ(names(), (Names{"IMAGE::SOM", "A"}));
    EXPECT_EQ(table.entries[1].elementCount, 3);
    EXPECT_EQ(element<uint8_t>(1, 2), 9);

    EXPECT_EQ(add<uint8_t>("B", 1, {1}, {5}), 2);
    // Once B follows A, re-adding A moves it behind B and answers 2.
    EXPECT_EQ(add<uint8_t>("A", 1, {1}, {6}), 2);
    EXPECT_EQ(names(), (Names{"IMAGE::SOM", "B", "A"}));
}

// Adds of names in order (each holding its position in the sequence) as a
// plain list does them: an entry of the same name goes, the new one comes
// last. Checked against the table for single adds and for deferred
// removals, which must end in the same table with the same indices.
TEST_F(ClassicalTagTableTest, ReplacingKeepsTheOrderOfALatestFirstList) {
    const auto sequenceOf = [](std::initializer_list<const char*> names) {
        return Names(names.begin(), names.end());
    };
    std::vector<Names> sequences = {
        sequenceOf({"A", "B", "A"}),
        sequenceOf({"A", "A", "A"}),
        sequenceOf({"A", "B", "C", "A", "B"}),
        sequenceOf({"IMAGE::SOM", "X", "IMAGE::SOM"}),
        sequenceOf({"C", "B", "A", "C", "B", "A", "D"}),
    };
    // Names first, then all of them again, then some a third time: more
    // free slots than entries while removals are deferred.
    Names many;
    // (i*37 + round) modulo 500 names N0 to N499, because 37 and 500 share no factor. The first
    // 500 adds of a round therefore give 500 different names, and the last 200 repeat names from
    // earlier in that round.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 700; ++i)
            if (round < 2 || i % 7 == 3)
                many.push_back("N" + std::to_string((i * 37 + round) % 500));
    sequences.push_back(many);

    for (const bool deferred : {false, true}) {
        for (const Names& sequence : sequences) {
            SCOPED_TRACE(std::string(deferred ? "deferred, " : "") + sequence.front() + " and " +
                         std::to_string(sequence.size() - 1) + " more");
            test::TagTableFixture fixture;
            Names expected{"IMAGE::SOM"};
            std::vector<uint32_t> expectedValues{1};
            if (deferred) {
                ASSERT_EQ(deferClassicalTagRemovals(&fixture.table), 0);
            }
            // expected mirrors the table. An earlier entry of the same name is erased from it and
            // from its values, then the name goes last, so the add must answer expected.size() -
            // 1. For A, B, A the adds answer 1, 2, 2, and the table ends as IMAGE::SOM, B, A.
            for (uint32_t n = 0; n < sequence.size(); ++n) {
                const auto old = std::find(expected.begin(), expected.end(), sequence[n]);
                if (old != expected.end()) {
                    expectedValues.erase(expectedValues.begin() + (old - expected.begin()));
                    expected.erase(old);
                }
                expected.push_back(sequence[n]);
                // Each add stores n + 10, so a stored value shows which add an entry came from.
                expectedValues.push_back(n + 10);
                ASSERT_EQ(fixture.add<uint32_t>(sequence[n], 3, {1}, {n + 10}),
                          int32_t(expected.size()) - 1)
                    << n;
            }
            if (deferred) {
                ASSERT_EQ(settleClassicalTagTable(&fixture.table), 0);
            }
            ASSERT_EQ(fixture.names(), expected);
            for (int32_t i = 1; i < fixture.table.used; ++i) {
                uint32_t value = 0;
                std::memcpy(&value, fixture.table.entries[i].values, sizeof value);
                ASSERT_EQ(value, expectedValues[size_t(i)]) << expected[size_t(i)];
            }
            // Slots past used must have their names cleared after all the moves.
            for (int32_t i = fixture.table.used; i < fixture.table.capacity; ++i)
                ASSERT_EQ(fixture.table.entries[i].name, nullptr) << i;
            // Every entry is found by its name after the moves.
            const std::string last = expected.back();
            int32_t count = -1;
            int32_t sizes[classicalTagMaxDimensions] = {};
            EXPECT_EQ(getClassicalTagDimensions(&fixture.table, last.c_str(), &count, sizes), 0);
            // Removing expected[1] answers its index, 1, and a second removal of the same name
            // finds nothing.
            EXPECT_EQ(removeClassicalTag(&fixture.table, expected[1].c_str()), 1);
            EXPECT_EQ(removeClassicalTag(&fixture.table, expected[1].c_str()), -1);
            // After one removal, the re-added name lands last at expected.size() - 1, the same
            // index the last entry had before.
            EXPECT_EQ(fixture.add<uint32_t>(expected[1], 3, {1}, {7}),
                      int32_t(expected.size()) - 1);
        }
    }
}

TEST_F(ClassicalTagTableTest, TheHundredAndFirstEntryGrowsTheTable) {
    // Together with the start entry, T1 to T99 fill all 100 slots.
    for (int i = 1; i < 100; ++i)
        ASSERT_EQ(add<uint32_t>("T" + std::to_string(i), 3, {1}, {uint32_t(i)}), i);
    EXPECT_EQ(table.capacity, 100);
    // The 101st add doubles the capacity to 200 and keeps the earlier values, such as T57's 57 at
    // index 57.
    EXPECT_EQ(add<uint32_t>("T100", 3, {1}, {100}), 100);
    EXPECT_EQ(table.capacity, 200);
    EXPECT_EQ(table.used, 101);
    EXPECT_EQ(element<uint32_t>(57, 0), 57u);
}

TEST_F(ClassicalTagTableTest, RefusedAddsLeaveTheTableAsItWas) {
    ASSERT_EQ(add<uint16_t>("A", 2, {2}, {10, 20}), 1);
    const int32_t threeSizes[] = {1, 1, 1};
    const uint16_t value = 1;
    const int32_t oneSize = 1;
    const std::string longName(101, 'n');
    // Each call runs while cases is being built, before any check. Three dimensions are refused
    // like a negative count, and 65536 times 65536 is 2^32, past 32 bits. After all the calls, A
    // must still hold its two values.
    const struct {
        const char* what;
        int32_t result;
        int32_t expected;
    } cases[] = {
        {"three dimensions", addClassicalTag(&table, "A", 2, 3, threeSizes, &value, 1), -7},
        {"negative dimension count", addClassicalTag(&table, "A", 2, -1, threeSizes, &value, 1),
         -7},
        {"name of 101", addClassicalTag(&table, longName.c_str(), 2, 1, &oneSize, &value, 1), -1},
        {"null table", addClassicalTag(nullptr, "A", 2, 1, &oneSize, &value, 1), -6},
        {"null name", addClassicalTag(&table, nullptr, 2, 1, &oneSize, &value, 1), -6},
        {"null sizes", addClassicalTag(&table, "A", 2, 1, nullptr, &value, 1), -6},
        {"null values", addClassicalTag(&table, "A", 2, 1, &oneSize, nullptr, 1), -6},
        {"negative size", add<uint16_t>("A", 2, {-1}, {}), -7},
        {"product beyond 32 bits", add<uint16_t>("A", 2, {65536, 65536}, {1}), -7},
        {"far more elements than supplied", add<uint16_t>("A", 2, {100}, {1}), -7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.what;
    EXPECT_EQ(names(), (Names{"IMAGE::SOM", "A"}));
    EXPECT_EQ(table.entries[1].elementCount, 2);
    EXPECT_EQ(element<uint16_t>(1, 1), 20);
}

TEST_F(ClassicalTagTableTest, NamesOfAHundredCharactersAreKept) {
    // A name of 100 characters is kept whole, while one of 101 was refused with -1.
    const std::string name(100, 'n');
    EXPECT_EQ(add<uint8_t>(name, 1, {1}, {1}), 1);
    EXPECT_EQ(names()[1], name);
}

TEST_F(ClassicalTagTableTest, ElementsBeyondThoseSuppliedAreZero) {
    // Dimensions 2 by 2 make four elements from three values, and the fourth element is zero.
    ASSERT_EQ(add<int16_t>("SHORT", 9, {2, 2}, {-1, -2, -3}), 1);
    EXPECT_EQ(table.entries[1].elementCount, 4);
    EXPECT_EQ(element<int16_t>(1, 2), -3);
    EXPECT_EQ(element<int16_t>(1, 3), 0);

    // The end entry as the reader adds it: type 3, count 0, no dimensions.
    ASSERT_EQ(add<uint32_t>("IMAGE::EOM", 3, {}, {}), 2);
    EXPECT_EQ(table.entries[2].elementCount, 1);
    EXPECT_EQ(element<uint32_t>(2, 0), 0u);
    // A null size array and a null value array, with counts of 0, are accepted and land at index
    // 3.
    EXPECT_EQ(addClassicalTag(&table, "NOTHING", 3, 0, nullptr, nullptr, 0), 3);
}

TEST_F(ClassicalTagTableTest, TextArraysKeepEachElementsOwnText) {
    const char* texts[] = {"north", "south", nullptr};
    const int32_t size = 4;
    // Four text elements come from three supplied pointers; the null text and the missing fourth
    // both read as empty strings.
    ASSERT_EQ(addClassicalTag(&table, "TEXTS", 5, 1, &size, texts, 3), 1);
    const ClassicalTagEntry& entry = table.entries[1];
    EXPECT_EQ(entry.values, nullptr);
    ASSERT_NE(entry.texts, nullptr);
    const std::vector<std::string> stored(entry.texts, entry.texts + entry.elementCount);
    EXPECT_EQ(stored, (Names{"north", "south", "", ""}));
}

TEST_F(ClassicalTagTableTest, TypesWithoutStorageStoreNothing) {
    // Each type adds X again and so replaces the entry at index 1. These types keep the element
    // count but get no value or text storage.
    for (const uint32_t type : {4u, 11u, 0u, 99u}) {
        ASSERT_GE(add<uint8_t>("X", type, {2}, {1, 2}), 0) << type;
        EXPECT_EQ(table.entries[1].values, nullptr) << type;
        EXPECT_EQ(table.entries[1].texts, nullptr) << type;
        EXPECT_EQ(table.entries[1].elementCount, 2) << type;
    }
}

TEST_F(ClassicalTagTableTest, RemovingMovesLaterEntriesDown) {
    add<uint8_t>("A", 1, {1}, {1});
    add<uint8_t>("B", 1, {1}, {2});
    add<uint8_t>("C", 1, {1}, {3});
    // Index 4 is one past the last entry, so it answers -9 just as -1 does.
    EXPECT_EQ(removeClassicalTagAt(&table, 4), -9);
    EXPECT_EQ(removeClassicalTagAt(&table, -1), -9);
    // Removing B answers its index, 2. C then shifts down to index 2, and the freed slot 3 has a
    // null name.
    EXPECT_EQ(removeClassicalTag(&table, "B"), 2);
    EXPECT_EQ(removeClassicalTag(&table, "B"), -1);
    EXPECT_EQ(names(), (Names{"IMAGE::SOM", "A", "C"}));
    EXPECT_EQ(element<uint8_t>(2, 0), 3);
    EXPECT_EQ(table.entries[3].name, nullptr);
    // Even the start entry at index 0 can be removed.
    EXPECT_EQ(removeClassicalTagAt(&table, 0), 0);
    EXPECT_EQ(names(), (Names{"A", "C"}));
}

TEST_F(ClassicalTagTableTest, DimensionsAreLookedUpByName) {
    add<uint8_t>("GRID", 1, {3, 2}, {1, 2, 3, 4, 5, 6});
    int32_t count = -1;
    int32_t sizes[classicalTagMaxDimensions] = {};
    EXPECT_EQ(getClassicalTagDimensions(&table, "GRID", &count, sizes), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 2);
    // Lookups answer -1 for an absent name and -6 for a null count pointer.
    EXPECT_EQ(getClassicalTagDimensions(&table, "ABSENT", &count, sizes), -1);
    EXPECT_EQ(getClassicalTagDimensions(&table, "GRID", nullptr, sizes), -6);
}

TEST(ClassicalTagTable, UnusableTablesAreRefused) {
    // never is not set up by initClassicalTagTable, so checkClassicalTagTable answers -1 and every
    // change answers -4.
    ClassicalTagTable never;
    const int32_t size = 1;
    const uint8_t value = 1;
    EXPECT_EQ(checkClassicalTagTable(nullptr), -6);
    EXPECT_EQ(checkClassicalTagTable(&never), -1);
    EXPECT_EQ(addClassicalTag(&never, "A", 1, 1, &size, &value, 1), -4);
    EXPECT_EQ(removeClassicalTagAt(&never, 0), -4);
    EXPECT_EQ(removeClassicalTag(&never, "A"), -4);

    ClassicalTagTable freed;
    ASSERT_EQ(initClassicalTagTable(&freed), 0);
    // Freeing sets state to -1 and used to 0, after which the table is refused as if never set up.
    // Freeing nullptr answers 0, while initialising nullptr answers -6.
    EXPECT_EQ(freeClassicalTagTable(&freed), 0);
    EXPECT_EQ(freed.state, -1);
    EXPECT_EQ(freed.used, 0);
    EXPECT_EQ(checkClassicalTagTable(&freed), -1);
    EXPECT_EQ(addClassicalTag(&freed, "A", 1, 1, &size, &value, 1), -4);
    EXPECT_EQ(freeClassicalTagTable(nullptr), 0);
    EXPECT_EQ(initClassicalTagTable(nullptr), -6);
}

} // namespace
} // namespace Quillmark
