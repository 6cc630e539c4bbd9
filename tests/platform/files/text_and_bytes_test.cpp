/*
 * Tests the small platform helpers: ASCII-only case folding and case-insensitive suffix matching,
 * loading and storing integers and doubles in either byte order, and finding the running program's
 * folder. The case table pairs characters that differ only in bit 0x20, the same bit that
 * separates an upper from a lower letter, to show that only letters fold.
 */
#include "ascii_case.h"
#include "byte_order.h"
#include "executable_folder.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CaseComparison {
    std::string_view a;
    std::string_view b;
    bool same;
};

// "[" and "{", "@" and "`", and the bytes 0xC4 and 0xE4 each differ only in bit 0x20, like a
// letter pair, yet must not match. An equal non-ASCII byte next to a folded letter still matches.
TEST(AsciiCase, FoldsOnlyAsciiLetters) {
    const CaseComparison cases[] = {
        {"Meters", "METERS", true}, {"xdim", "XDim", true},   {"", "", true},
        {"feet", "feets", false},   {"[", "{", false},        {"@", "`", false},
        {"\xC4", "\xE4", false},    {"\xC4x", "\xC4X", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pw::sameIgnoringAsciiCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(pw::asciiUpper('z'), 'Z');
    EXPECT_EQ(pw::asciiUpper('{'), '{');
    EXPECT_EQ(pw::asciiLower('Z'), 'z');
    EXPECT_EQ(pw::asciiLower('\xC4'), '\xC4');
}

TEST(AsciiCase, EndsWithIgnoringCase) {
    EXPECT_TRUE(pw::endsWithIgnoringAsciiCase("reader.DLL", ".dll"));
    EXPECT_TRUE(pw::endsWithIgnoringAsciiCase(".so", ".SO"));
    // A suffix longer than the text gives false rather than reading before the text's start.
    EXPECT_FALSE(pw::endsWithIgnoringAsciiCase("so", ".so"));
    EXPECT_FALSE(pw::endsWithIgnoringAsciiCase("reader.dlls", ".dll"));
}

TEST(ByteOrder, LoadsAndStoresInEitherOrder) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x84};
    // With no order given the load is little-endian: bytes 01 02 03 84 read lowest first give
    // 0x84030201.
    EXPECT_EQ(pw::loadValue<uint32_t>(bytes), 0x84030201u);
    EXPECT_EQ(pw::loadValue<uint32_t>(bytes, pw::ByteOrder::Big), 0x01020384u);
    EXPECT_EQ(pw::loadValue<uint16_t>(bytes + 2, pw::ByteOrder::Big), 0x0384u);
    // Bytes 03 84 read little-endian give 0x8403, which is 33795; as a signed 16-bit value that is
    // 33795 - 65536 = -31741.
    EXPECT_EQ(pw::loadValue<int16_t>(bytes + 2), int16_t(-31741));

    uint8_t stored[8] = {};
    // Storing 0x01020384 big-endian must reproduce the source bytes, so store mirrors load.
    pw::storeValue<uint32_t>(stored, 0x01020384u, pw::ByteOrder::Big);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), std::vector<uint8_t>(bytes, bytes + 4));
    for (const auto order : {pw::ByteOrder::Little, pw::ByteOrder::Big}) {
        pw::storeValue(stored, -1234.5625, order);
        EXPECT_EQ(pw::loadValue<double>(stored, order), -1234.5625);
    }
    // 1.0 little-endian: the sign and exponent byte last.
    pw::storeValue(stored, 1.0);
    EXPECT_EQ(stored[7], 0x3F);
    // 1.0 is the IEEE 754 pattern 0x3FF0000000000000, so the byte below the top one is 0xF0 and
    // the other six are zero.
    EXPECT_EQ(stored[6], 0xF0);
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgramWhateverTheWorkingFolder) {
    const fs::path before = fs::current_path();
    TempFolder elsewhere{"exe_folder"};
    // The working folder moves to an unrelated temp folder, so a result derived from it would fail
    // the checks below. It is restored before any of them can return early.
    ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
    const std::string folder = pw::executableFolder();
    ASSERT_EQ(::chdir(before.c_str()), 0);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(fs::path(folder).is_absolute());
    // The folder must hold this test's own binary, which is named files_helpers_test.
    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / "files_helpers_test")) << folder;
}

} // namespace
