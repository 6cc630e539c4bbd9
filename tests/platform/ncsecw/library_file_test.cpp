// The checks a decoder library passes before the binding hands it to the
// dynamic loader, and how a bare library name is found.

#include "elf_files.h"
#include "fake_ecw_sdk.h"
#include "file_bytes.h"
#include "library_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>

namespace {

// Each test reads the fake decoder's bytes as material for damaged copies and saves
// LD_LIBRARY_PATH, so a test that changes the variable leaves the process as it found it.
class LibraryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        library_ = readFileBytes(FakeEcwSdk::libraryPath());
        // The file must be longer than 3000 bytes so that the 3000-byte cut below is really
        // truncated.
        ASSERT_GT(library_.size(), 3000u);
        if (const char* path = std::getenv("LD_LIBRARY_PATH"))
            searchPath_ = path;
    }
    void TearDown() override {
        // The variable is unset when it was absent at start, because an empty value is not the
        // same as no value.
        if (searchPath_)
            ::setenv("LD_LIBRARY_PATH", searchPath_->c_str(), 1);
        else
            ::unsetenv("LD_LIBRARY_PATH");
    }

    std::string library_;
    std::optional<std::string> searchPath_;
    TempFolder dir_{"pwlibfile"};
};

TEST_F(LibraryFileTest, OnlyWholeSharedObjectsOfThisMachinePass) {
    const std::string fifo = dir_.path("decoder.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The folder ends in .so, so the suffix alone cannot make a path pass.
    const std::string folder = dir_.path("folder.so");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const struct {
        const char* name;
        std::string path;
        bool passes;
    } cases[] = {
        {"the test decoder", FakeEcwSdk::libraryPath(), true},
        {"a copy of it", dir_.write("copy.so", library_), true},
        {"its first 3000 bytes", dir_.write("cut.so", library_.substr(0, 3000)), false},
        {"its ELF header alone", dir_.write("head.so", library_.substr(0, 64)), false},
        {"a segment past the end", dir_.write("past.so", elftest::withSegmentPastTheEnd(library_)),
         false},
        {"another machine", dir_.write("arm.so", elftest::withMachine(library_, EM_ARM)), false},
        {"another class", dir_.write("i386.so", elftest::thirtyTwoBitHeader()), false},
        {"a FIFO", fifo, false},
        {"a folder", folder, false},
        {"text", dir_.write("text.so", "not a library\n"), false},
        {"empty", dir_.write("empty.so", ""), false},
        {"missing", dir_.path("missing.so"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ncsecw::isLoadableLibraryFile(c.path), c.passes) << c.name;
}

// The damaged folder comes first on the path, so a bare name must skip its truncated copy and
// resolve to the whole one.
TEST_F(LibraryFileTest, BareNamesAreTheFirstLoadableFileOnTheSearchPath) {
    TempFolder damaged{"pwlibdamaged"}, whole{"pwlibwhole"};
    damaged.write("libdecoder.so", library_.substr(0, 3000));
    const std::string good = whole.write("libdecoder.so", library_);
    ::setenv("LD_LIBRARY_PATH", (damaged.path() + ":" + whole.path()).c_str(), 1);
    const struct {
        const char* name;
        std::string library;
        std::string file;
    } cases[] = {
        {"absolute path", dir_.path("any.so"), dir_.path("any.so")},
        {"bare name", "libdecoder.so", good},
        {"bare name found nowhere", "libpwnosuchdecoder.so", ""},
        {"relative path", "lib/libdecoder.so", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ncsecw::libraryFileFor(c.library), c.file) << c.name;
    ::setenv("LD_LIBRARY_PATH", damaged.path().c_str(), 1);
    EXPECT_EQ(ncsecw::libraryFileFor("libdecoder.so"), "") << "only a damaged one";
}

} // namespace
