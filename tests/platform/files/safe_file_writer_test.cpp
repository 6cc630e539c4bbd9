#include "file_bytes.h"
#include "safe_file_writer.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <sys/syscall.h>

namespace fs = std::filesystem;

namespace {

std::atomic<int> umaskCalls{0};

mode_t setUmask(mode_t mask) {
    return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

} // namespace

// Stands in for the C library's umask in this program, so that a test sees
// whether the writer changes the process's file mode mask (which every
// other thread's file creation uses).
extern "C" mode_t umask(mode_t mask) noexcept {
    ++umaskCalls;
    return setUmask(mask);
}

namespace {

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class SafeFileWriterTest : public ::testing::Test {
protected:
    TempFolder folder_{"safe_writer"};
    std::string target_ = folder_.path("catalogue.ric");
};

TEST_F(SafeFileWriterTest, CreatesANewFile) {
    EXPECT_TRUE(pw::writeFileSafely(target_, "hello\r\n"));
    EXPECT_EQ(readFileBytes(target_), "hello\r\n");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_F(SafeFileWriterTest, ReplacesAnExistingFileKeepingItsPermissions) {
    std::ofstream(target_) << "old contents that are longer";
    ::chmod(target_.c_str(), 0640);
    EXPECT_TRUE(pw::writeFileSafely(target_, "new"));
    EXPECT_EQ(readFileBytes(target_), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder_.entryCount(), 1u);
}

// A new file gets the mode the process's mask gives a plain create, and the
// writer learns it without changing the mask.
TEST_F(SafeFileWriterTest, NewFilesFollowTheMaskWithoutChangingIt) {
    const mode_t original = setUmask(022);
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        setUmask(mask);
        const std::string target = folder_.path("new" + std::to_string(mask) + ".ric");
        umaskCalls = 0;
        EXPECT_TRUE(pw::writeFileSafely(target, "x"));
        EXPECT_EQ(umaskCalls, 0) << "the process's mask was changed";
        EXPECT_EQ(setUmask(mask), mask);
        EXPECT_EQ(modeOf(target), 0666 & ~mask) << std::oct << mask;
    }
    setUmask(original);
}

// While being written, the new contents are never open to more readers than
// the old file was.
TEST_F(SafeFileWriterTest, TheTemporaryFileIsNoMoreOpenThanTheTarget) {
    const mode_t original = setUmask(0);
    std::ofstream(target_) << "private";
    ::chmod(target_.c_str(), 0600);
    {
        pw::SafeFileWriter writer(target_);
        ASSERT_TRUE(writer.ok());
        EXPECT_EQ(modeOf(writer.tempPath()) & 077, 0u) << std::oct << modeOf(writer.tempPath());
        writer.write("new secret");
        EXPECT_TRUE(writer.commit());
    }
    setUmask(original);
    EXPECT_EQ(modeOf(target_), 0600u);
    EXPECT_EQ(readFileBytes(target_), "new secret");
}

TEST_F(SafeFileWriterTest, UncommittedOrFailedWritesLeaveTheTargetAndNoTemporary) {
    std::ofstream(target_) << "keep me";
    {
        pw::SafeFileWriter writer(target_);
        ASSERT_TRUE(writer.ok());
        EXPECT_EQ(fs::path(writer.tempPath()).parent_path(), fs::path(folder_.path()));
        writer.write("partial");
    }
    {
        pw::SafeFileWriter writer(target_);
        writer.write("bad");
        writer.fail();
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_EQ(readFileBytes(target_), "keep me");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_F(SafeFileWriterTest, MissingFolderFails) {
    pw::SafeFileWriter writer(folder_.path("no/such.ric"));
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
}

TEST_F(SafeFileWriterTest, DiskFullDuringWriteKeepsTheOldFile) {
    std::ofstream(target_) << "old";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(100000, 'x');
        _exit(pw::writeFileSafely(target_, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must report failure";
    EXPECT_EQ(readFileBytes(target_), "old");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

} // namespace
