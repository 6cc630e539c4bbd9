/*
 * Checks that the stream classes, FileSpecification's exists, fopen and fileSize, and
 * openImageStream all fail without blocking when the path is a FIFO or a folder. Each opener runs
 * on its own thread through std::async and must finish within a second; opening a FIFO for reading
 * could otherwise wait for a writer. A separate test does the same for a FIFO opened for writing
 * with no reader.
 */
#include "qm_bufferedFileStream.h"
#include "qm_exception.h"
#include "qm_fileSpecification.h"
#include "qm_fileStream.h"
#include "qm_largeFileStream.h"
#include "qm_win32File.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace Quillmark {
namespace {

// Opening anything that is not a regular file for reading fails at once.
class OddPaths : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        fifo_ = folder_.path("fifo");
        ASSERT_EQ(::mkfifo(fifo_.c_str(), 0600), 0);
        // The parameter picks the FIFO or the temporary folder itself. The FIFO is made in both
        // cases, so a blocked open can always be released through it.
        path_ = std::string(GetParam()) == "fifo" ? fifo_ : folder_.path();
    }

    // Runs open within a second; a blocked open is released by opening the
    // FIFO's other end, and fails the test.
    void expectFailsAtOnce(const char* what, const std::function<bool()>& open) {
        // std::launch::async puts the open on its own thread so the wait can time out. The
        // future's destructor would still wait for that thread, which is why a blocked open must
        // be released.
        auto result = std::async(std::launch::async, open);
        if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
            ADD_FAILURE() << what << " blocked on " << path_;
            // Opening the FIFO read-write without blocking gives it a writer, which lets a reader
            // blocked in open go on.
            const int writer = ::open(fifo_.c_str(), O_RDWR | O_NONBLOCK);
            result.wait();
            ::close(writer);
            return;
        }
        EXPECT_FALSE(result.get()) << what << " opened " << path_;
    }

    TempFolder folder_;
    std::string fifo_;
    std::string path_;
};

TEST_P(OddPaths, EveryOpenerRefusesWithoutBlocking) {
    const FileSpecification file(path_.c_str());
    expectFailsAtOnce("FileStream", [&] { return FileStream(file, "rb").isOpen(); });
    expectFailsAtOnce("FileStream r+b", [&] { return FileStream(file, "r+b").isOpen(); });
    expectFailsAtOnce("LargeFileStream", [&] { return LargeFileStream(file, "rb").isOpen(); });
    expectFailsAtOnce("Win32File", [&] {
        Win32File raw;
        raw.initialize(path_.c_str(), "rb");
        return raw.open() == 0;
    });
    expectFailsAtOnce("BufferedFileStream", [&] {
        BufferedFileStream buffered;
        return buffered.open(path_.c_str(), "rb", nullptr);
    });
    expectFailsAtOnce("exists", [&] { return file.exists(); });
    expectFailsAtOnce("fopen", [&] {
        FILE* opened = file.fopen("rb");
        if (opened)
            std::fclose(opened);
        return opened != nullptr;
    });
    expectFailsAtOnce("fileSize", [&] {
        try {
            // fileSize signals failure only by throwing IOException; a normal return counts as
            // having opened the path.
            file.fileSize();
            return true;
        } catch (const IOException&) {
            return false;
        }
    });
    expectFailsAtOnce("openImageStream", [&] {
        try {
            delete openImageStream(file);
            return true;
        } catch (const Exception& e) {
            // openImageStream is expected to throw Exception with this exact text.
            EXPECT_STREQ(e.text(), "[4][2368]Cannot open file.");
            return false;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(FifoAndFolder, OddPaths, ::testing::Values("fifo", "folder"));

TEST(OddPathsForWriting, AFifoWithoutReaderFailsAtOnce) {
    TempFolder folder;
    const std::string fifo = folder.path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto result = std::async(std::launch::async, [&] {
        return FileStream(FileSpecification(fifo.c_str()), "wb").isOpen();
    });
    if (result.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
        ADD_FAILURE() << "opening a FIFO for writing blocked";
        // A nonblocking open for reading returns at once on a FIFO and gives the blocked writer
        // the reader it waits for.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        result.wait();
        ::close(reader);
        return;
    }
    EXPECT_FALSE(result.get());
}

} // namespace
} // namespace Quillmark
