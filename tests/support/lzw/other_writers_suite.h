#pragma once

#include "other_writers.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lzwtest {

// A test suite over the other writers' LZW files, written once for the
// whole suite; every test skips with the reason when a writer is missing.
template <class Base = ::testing::Test> class OtherWritersSuite : public Base {
protected:
    static void SetUpTestSuite() {
        missing_ = otherWritersMissingReason();
        if (!missing_.empty())
            return;
        folder_.emplace("lzwwriters");
        files_ = writeLzwFilesWithOtherWriters(folder_->path());
    }
    static void TearDownTestSuite() {
        files_.clear();
        folder_.reset();
    }
    void SetUp() override {
        if (!missing_.empty())
            GTEST_SKIP() << missing_;
    }

    static inline std::string missing_;
    static inline std::optional<TempFolder> folder_;
    static inline std::vector<WrittenFile> files_;
};

} // namespace lzwtest
