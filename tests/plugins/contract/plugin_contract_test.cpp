/*
 * Checks a loadable image-file module, pxtestfmt, against the contract its host relies on. The
 * fixture loads the module, looks up its two exported entry points and builds one analyzer, which
 * each test then probes. The tests cover the kind strings, which streams the analyzer claims, the
 * null and zero answers it gives where it does not override, and the attributes its reader
 * answers. Refused attribute calls must leave the caller's slot byte for byte unchanged. A local
 * MinimalReader checks the PxFileReader base defaults directly, without the module.
 */
#include "file_px_stream.h"
#include "loaded_module.h"
#include "module_symbols.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module_exports.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The module is loaded while the members are initialised. SetUp asserts success first, so a failed
// load reports module_.error() and stops the test before any symbol lookup.
class TestModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.loaded()) << module_.error();
        identify_ = module_.function<PxModuleIdentifyFn>("moduleIdentify");
        newAnalyzer_ = module_.function<PxNewFileAnalyzerFn>("newPxFileAnalyzer");
        ASSERT_NE(identify_, nullptr);
        ASSERT_NE(newAnalyzer_, nullptr);
        // analyzer_ owns the object returned by the module's factory, and the test asserts it is
        // not null.
        analyzer_.reset(newAnalyzer_());
        ASSERT_NE(analyzer_, nullptr);
    }

    LoadedModule module_{testModulePath("pxtestfmt")};
    TempFolder folder_{"contract"};
    PxModuleIdentifyFn identify_ = nullptr;
    PxNewFileAnalyzerFn newAnalyzer_ = nullptr;
    // Members are destroyed in reverse order, so analyzer_ goes before folder_ and module_.
    std::unique_ptr<PxFileAnalyzer> analyzer_;
};

// Only indexes 0 and 1 name a kind, and indexes past either end give null.
TEST_F(TestModuleTest, ModuleIdentifyAnswersKindsAndNullOtherwise) {
    EXPECT_STREQ(identify_(0), "PX Image File Service");
    EXPECT_STREQ(identify_(1), "PX Image File Reader");
    EXPECT_EQ(identify_(2), nullptr);
    EXPECT_EQ(identify_(-1), nullptr);
}

// An expected value of 2 means the analyzer claims the file and 0 means it refuses it. A format
// name must be null or exactly "TSTF", and the stream must yield 9 bytes that start with the
// magic. The 3-byte and empty files fail the length check.
TEST_F(TestModuleTest, IdentifyClaimsOnlyItsOwnFiles) {
    const struct {
        const char* file;
        std::string bytes;
        const char* format;
        int expected;
    } cases[] = {
        {"contract_ok.tst", std::string("TSTF\x03\x00\x02\x00\x7f", 9), nullptr, 2},
        {"contract_named.tst", std::string("TSTF\x03\x00\x02\x00\x7f", 9), "TSTF", 2},
        {"contract_other_name.tst", std::string("TSTF\x03\x00\x02\x00\x7f", 9), "SID", 0},
        {"contract_wrong_magic.tst", std::string("II*\0\x03\x00\x02\x00\x7f", 9), nullptr, 0},
        {"contract_short.tst", std::string("TST"), nullptr, 0},
        {"contract_empty.tst", std::string(), nullptr, 0},
    };
    for (const auto& c : cases) {
        // Each case gets its own file and an opened stream, because identify reads from the stream
        // without opening it.
        FilePxStream stream(folder_.write(c.file, c.bytes));
        ASSERT_TRUE(stream.open(0));
        EXPECT_EQ(analyzer_->identify(&stream, c.format), c.expected) << c.file;
    }
}

TEST_F(TestModuleTest, AnalyzerDefaults) {
    EXPECT_STREQ(analyzer_->formatName(), "TSTF");
    EXPECT_EQ(analyzer_->vendorName(), nullptr);
    EXPECT_EQ(analyzer_->description(), nullptr);
    EXPECT_EQ(analyzer_->extensions(), nullptr);
    EXPECT_EQ(analyzer_->legalNotice(), nullptr);
    EXPECT_EQ(analyzer_->createWriter(nullptr), nullptr);

    PxAttributeValue slot;
    // Filling with 0xA5 makes any write into the slot show up in the memcmp.
    std::memset(&slot, 0xA5, sizeof slot);
    const PxAttributeValue before = slot;
    EXPECT_EQ(analyzer_->getAttribute(FormatFlag16893, &slot), 0);
    EXPECT_EQ(std::memcmp(&slot, &before, sizeof slot), 0);
    // The extra methods refuse as well, and the second memcmp proves that none of them wrote the
    // slot either.
    EXPECT_EQ(analyzer_->extra10(1, &slot), 0);
    EXPECT_EQ(analyzer_->extra11(1, &slot), 0);
    EXPECT_EQ(analyzer_->extra12(1), 0);
    EXPECT_EQ(analyzer_->extra13(1), 0);
    EXPECT_EQ(std::memcmp(&slot, &before, sizeof slot), 0);
}

TEST_F(TestModuleTest, ReaderAnswersItsAttributesAndBaseDefaults) {
    FilePxStream stream(
        folder_.write("contract_reader.tst", std::string("TSTF\x40\x01\xc8\x00\x10", 9)));
    std::unique_ptr<PxFileReader> reader(analyzer_->createReader(&stream));
    ASSERT_NE(reader, nullptr);
    // The reader opens only in mode 0, and it opens the stream itself.
    ASSERT_EQ(reader->open(0), 1);

    PxAttributeValue slot{};
    ASSERT_EQ(reader->getAttribute(ImageWidth, &slot), 1);
    EXPECT_EQ(slot.integer, 320);
    ASSERT_EQ(reader->getAttribute(ImageLength, &slot), 1);
    EXPECT_EQ(slot.integer, 200);
    ASSERT_EQ(reader->getAttribute(Compression, &slot), 1);
    // Compression answers through the pointer member, not the integer one.
    EXPECT_STREQ(static_cast<const char*>(slot.pointer), "UNCOMPRESSED");

    // Unknown ids, and 278, answer 0 and leave the whole slot as it was.
    for (int id :
         {int{NeverAnswered278}, int{ReaderAttribute16884}, int{TransparencyIndex}, 65002, 12345}) {
        // The slot is refilled for every id, so each id's check starts from known bytes.
        std::memset(&slot, 0x5A, sizeof slot);
        const PxAttributeValue before = slot;
        EXPECT_EQ(reader->getAttribute(id, &slot), 0) << id;
        EXPECT_EQ(std::memcmp(&slot, &before, sizeof slot), 0) << id;
    }
    const PxAttributeValue wanted{.integer = 100};
    // The reader answers no set requests, so it refuses even a known id.
    EXPECT_EQ(reader->setAttribute(ImageWidth, &wanted), 0);

    // beginAccess, endAccess and the extra calls come from the base class, which answers 1 for
    // beginAccess and 0 or an empty size for the rest.
    EXPECT_EQ(reader->beginAccess(), 1);
    reader->endAccess();
    EXPECT_EQ(reader->extra5(), 0);
    EXPECT_EQ(reader->extra6(), 0);
    EXPECT_EQ(reader->extra7(3), 0);
    EXPECT_EQ(reader->extra8(3, &slot), 0);
    EXPECT_EQ(reader->extra11(3, &slot), 0);
    EXPECT_EQ(reader->extra12(1, 2, 3), 0);
    EXPECT_EQ(reader->extra14(3), 0);
    EXPECT_EQ(reader->extra15(), (PxSize{0, 0}));
    uint8_t tile[16];
    EXPECT_EQ(reader->readTile(0, tile), 0);
    reader->close();
}

TEST_F(TestModuleTest, ReaderOpenFailsCleanlyOnDamagedFile) {
    // This file holds only 5 bytes, fewer than the 9-byte header needs.
    FilePxStream stream(folder_.write("contract_damaged.tst", "TSTF\x01"));
    // createReader still succeeds, because the damage shows only when open reads the header.
    std::unique_ptr<PxFileReader> reader(analyzer_->createReader(&stream));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->open(0), 0);
}

TEST(PluginModuleBuild, ExportsOnlyItsEntryPoints) {
    const auto symbols = definedDynamicSymbols(testModulePath("pxtestfmt"));
    // The comparison is for set equality, so any additional exported symbol fails the test.
    EXPECT_EQ(symbols, (std::set<std::string>{"moduleIdentify", "newPxFileAnalyzer"}));
}

// A reader that overrides nothing but open and close keeps every default.
class MinimalReader final : public PxFileReader {
public:
    int open(int) override { return 1; }
    void close() override {}
};

// The base getAttribute and setAttribute both answer 0 and leave the value 77 in place. The base
// readTile also accepts a null buffer.
TEST(PxFileReaderBase, DefaultsOfAMinimalReader) {
    MinimalReader reader;
    PxAttributeValue slot{.integer = 77};
    EXPECT_EQ(reader.beginAccess(), 1);
    EXPECT_EQ(reader.readTile(0, nullptr), 0);
    EXPECT_EQ(reader.getAttribute(ImageWidth, &slot), 0);
    EXPECT_EQ(reader.setAttribute(ImageWidth, &slot), 0);
    EXPECT_EQ(slot.integer, 77);
    EXPECT_EQ(reader.extra15(), (PxSize{0, 0}));
}

} // namespace
