#include "safe_file_writer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class SafeFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("safe_writer_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        target_ = (folder_ / "catalogue.ric").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    static std::string contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
    }

    fs::path folder_;
    std::string target_;
};

TEST_F(SafeFileWriterTest, CreatesANewFile) {
    EXPECT_TRUE(pw::writeFileSafely(target_, "hello\r\n"));
    EXPECT_EQ(contents(target_), "hello\r\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileWriterTest, ReplacesAnExistingFileKeepingItsPermissions) {
    std::ofstream(target_) << "old contents that are longer";
    ::chmod(target_.c_str(), 0640);
    EXPECT_TRUE(pw::writeFileSafely(target_, "new"));
    EXPECT_EQ(contents(target_), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileWriterTest, UncommittedOrFailedWritesLeaveTheTargetAndNoTemporary) {
    std::ofstream(target_) << "keep me";
    {
        pw::SafeFileWriter writer(target_);
        ASSERT_TRUE(writer.ok());
        EXPECT_EQ(fs::path(writer.tempPath()).parent_path(), folder_);
        writer.write("partial");
    }
    {
        pw::SafeFileWriter writer(target_);
        writer.write("bad");
        writer.fail();
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_EQ(contents(target_), "keep me");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeFileWriterTest, MissingFolderFails) {
    pw::SafeFileWriter writer((folder_ / "no" / "such.ric").string());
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
    EXPECT_EQ(contents(target_), "old");
    EXPECT_EQ(entries(), 1u);
}

} // namespace
