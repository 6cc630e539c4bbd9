#include "file_bytes.h"
#include "file_commit.h"
#include "safe_file_writer.h"
#include "temp_folder.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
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

using pw::FileCommit;
using pw::SafeFileWriter;
using Temporary = SafeFileWriter::Temporary;
using namespace write_faults;

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

mode_t modeOfDescriptor(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_mode & 07777 : 0;
}

bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Every case runs with each kind of temporary file: without a name where the
// file system has them, and named, as elsewhere.
class SafeFileWriterTest : public ::testing::TestWithParam<Temporary> {
protected:
    bool writeSafely(const std::string& path, std::string_view bytes) const {
        SafeFileWriter writer(path, GetParam());
        return writer.write(bytes) && writer.commit();
    }

    TempFolder folder_{"safe_writer"};
    std::string target_ = folder_.path("catalogue.ric");
};

TEST_P(SafeFileWriterTest, CreatesANewFile) {
    EXPECT_TRUE(writeSafely(target_, "hello\r\n"));
    EXPECT_EQ(readFileBytes(target_), "hello\r\n");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_P(SafeFileWriterTest, ReplacesAnExistingFileKeepingItsPermissions) {
    std::ofstream(target_) << "old contents that are longer";
    ::chmod(target_.c_str(), 0640);
    EXPECT_TRUE(writeSafely(target_, "new"));
    EXPECT_EQ(readFileBytes(target_), "new");
    EXPECT_EQ(modeOf(target_), 0640u);
    EXPECT_EQ(folder_.entryCount(), 1u);
}

// A new file gets the mode the process's mask gives a plain create, and the
// writer learns it without changing the mask.
TEST_P(SafeFileWriterTest, NewFilesFollowTheMaskWithoutChangingIt) {
    const mode_t original = setUmask(022);
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        setUmask(mask);
        const std::string target = folder_.path("new" + std::to_string(mask) + ".ric");
        umaskCalls = 0;
        EXPECT_TRUE(writeSafely(target, "x"));
        EXPECT_EQ(umaskCalls, 0) << "the process's mask was changed";
        EXPECT_EQ(setUmask(mask), mask);
        EXPECT_EQ(modeOf(target), 0666 & ~mask) << std::oct << mask;
    }
    setUmask(original);
}

// While being written, the new contents are never open to more readers than
// the old file was.
TEST_P(SafeFileWriterTest, TheTemporaryFileIsNoMoreOpenThanTheTarget) {
    const mode_t original = setUmask(0);
    std::ofstream(target_) << "private";
    ::chmod(target_.c_str(), 0600);
    {
        SafeFileWriter writer(target_, GetParam());
        ASSERT_TRUE(writer.ok());
        EXPECT_EQ(modeOfDescriptor(writer.fd()) & 077, 0u)
            << std::oct << modeOfDescriptor(writer.fd());
        writer.write("new secret");
        EXPECT_TRUE(writer.commit());
    }
    setUmask(original);
    EXPECT_EQ(modeOf(target_), 0600u);
    EXPECT_EQ(readFileBytes(target_), "new secret");
}

TEST_P(SafeFileWriterTest, UncommittedOrFailedWritesLeaveTheTargetAndNoTemporary) {
    std::ofstream(target_) << "keep me";
    {
        SafeFileWriter writer(target_, GetParam());
        ASSERT_TRUE(writer.ok());
        // Named or not, the temporary file lies in the target's folder.
        struct stat temporary {
        }, folder{};
        ASSERT_EQ(::fstat(writer.fd(), &temporary), 0);
        ASSERT_EQ(::stat(folder_.path().c_str(), &folder), 0);
        EXPECT_EQ(temporary.st_dev, folder.st_dev);
        if (!writer.tempPath().empty()) {
            EXPECT_EQ(fs::path(writer.tempPath()).parent_path(), fs::path(folder_.path()));
        }
        writer.write("partial");
    }
    {
        SafeFileWriter writer(target_, GetParam());
        writer.write("bad");
        writer.fail();
        EXPECT_FALSE(writer.commit());
    }
    EXPECT_EQ(readFileBytes(target_), "keep me");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

TEST_P(SafeFileWriterTest, MissingFolderFails) {
    SafeFileWriter writer(folder_.path("no/such.ric"), GetParam());
    EXPECT_FALSE(writer.ok());
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
}

TEST_P(SafeFileWriterTest, DiskFullDuringWriteKeepsTheOldFile) {
    std::ofstream(target_) << "old";
    const std::string big(100000, 'x');
    const ChildEnd end =
        withFileSizeLimit(4096, AtLimit::Fail, [&] { return writeSafely(target_, big); });
    EXPECT_TRUE(end.returned(false)) << "the write must report failure";
    EXPECT_EQ(readFileBytes(target_), "old");
    EXPECT_EQ(folder_.entryCount(), 1u);
}

// A catalogue opened through a link and saved: the file the link names
// gets the new contents and keeps its permissions, the link stays a link,
// and no temporary file shows in either folder.
TEST_P(SafeFileWriterTest, WritesTheFileASymbolicLinkNames) {
    fs::create_directories(folder_.path("shared"));
    const std::string real = folder_.path("shared/real.ric");
    const struct {
        const char* name;
        std::string link;     // the link written through
        std::string contents; // what it holds
        std::string second;   // a link the first one names, when a chain
    } cases[] = {
        {"absolute", folder_.path("cat.ric"), real, {}},
        {"relative", folder_.path("cat.ric"), "shared/real.ric", {}},
        {"chain", folder_.path("cat.ric"), "shared/hop.ric", "real.ric"},
    };
    for (const auto& c : cases) {
        writeFileBytes(real, "old");
        ::chmod(real.c_str(), 0640);
        ASSERT_EQ(::symlink(c.contents.c_str(), c.link.c_str()), 0) << c.name;
        if (!c.second.empty()) {
            ASSERT_EQ(::symlink(c.second.c_str(), folder_.path("shared/hop.ric").c_str()), 0);
        }
        EXPECT_TRUE(writeSafely(c.link, "new")) << c.name;
        EXPECT_TRUE(isLink(c.link)) << c.name << ": the link was replaced by a plain file";
        EXPECT_EQ(readFileBytes(real), "new") << c.name;
        EXPECT_EQ(modeOf(real), 0640u) << c.name;
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"cat.ric", "shared"})) << c.name;
        fs::remove(c.link);
        fs::remove(folder_.path("shared/hop.ric"));
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path("shared")), {}), 1) << c.name;
    }
}

TEST_P(SafeFileWriterTest, ALinkToAFileNotYetThereCreatesIt) {
    fs::create_directories(folder_.path("shared"));
    const std::string link = folder_.path("cat.ric");
    ASSERT_EQ(::symlink("shared/new.ric", link.c_str()), 0);
    EXPECT_TRUE(writeSafely(link, "made"));
    EXPECT_TRUE(isLink(link));
    EXPECT_EQ(readFileBytes(folder_.path("shared/new.ric")), "made");
}

TEST_P(SafeFileWriterTest, LinksInACircleAreNotWritten) {
    const std::string a = folder_.path("a.ric"), b = folder_.path("b.ric");
    ASSERT_EQ(::symlink("b.ric", a.c_str()), 0);
    ASSERT_EQ(::symlink("a.ric", b.c_str()), 0);
    EXPECT_FALSE(writeSafely(a, "x"));
    EXPECT_TRUE(isLink(a));
    EXPECT_TRUE(isLink(b));
    EXPECT_EQ(folder_.entryCount(), 2u);
}

// A rename gives the name written a new file: other hard links keep the
// old contents, whole, rather than sharing a file rewritten in place.
TEST_P(SafeFileWriterTest, OtherHardLinksKeepTheOldContents) {
    writeFileBytes(target_, "old");
    const std::string other = folder_.path("other.ric");
    ASSERT_EQ(::link(target_.c_str(), other.c_str()), 0);
    EXPECT_TRUE(writeSafely(target_, "new"));
    EXPECT_EQ(readFileBytes(target_), "new");
    EXPECT_EQ(readFileBytes(other), "old");
    EXPECT_EQ(folder_.entryCount(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileWriterTest,
                         ::testing::Values(Temporary::Unnamed, Temporary::Named),
                         [](const auto& info) {
                             return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
                         });

// ---- Temporary files without a name -----------------------------------------

class UnnamedTemporaryTest : public ::testing::Test {
protected:
    TempFolder folder_{"safe_writer"};
    std::string target_ = folder_.path("image.tif");
};

TEST_F(UnnamedTemporaryTest, NothingShowsInTheFolderUntilTheCommit) {
    writeFileBytes(target_, "old");
    SafeFileWriter writer(target_);
    ASSERT_TRUE(writer.ok());
    EXPECT_TRUE(writer.tempPath().empty());
    ASSERT_TRUE(writer.write(std::string(70000, 'x')));
    EXPECT_EQ(folder_.entryCount(), 1u) << "the temporary file has a name";
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(readFileBytes(target_).size(), 70000u);
    EXPECT_EQ(folder_.entryCount(), 1u);
}

// Killed in the middle of a write, by kill -9 or at a file-size limit, a
// process leaves the old file as it was and nothing else.
TEST_F(UnnamedTemporaryTest, AProcessThatDiesWhileWritingLeavesNothing) {
    writeFileBytes(target_, "old");
    const std::string half(1 << 20, 'x');
    const struct {
        const char* name;
        std::function<ChildEnd()> run;
        int signal;
    } cases[] = {
        {"kill -9",
         [&] {
             return inChild([&]() -> bool {
                 SafeFileWriter writer(target_);
                 writer.write(half);
                 killSelf();
             });
         },
         SIGKILL},
        {"file-size limit",
         [&] {
             return withFileSizeLimit(100000, AtLimit::Die,
                                      [&] { return pw::writeFileSafely(target_, half); });
         },
         SIGXFSZ},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.run().killedBy(c.signal)) << c.name;
        EXPECT_EQ(readFileBytes(target_), "old") << c.name;
        EXPECT_EQ(folder_.names(), std::vector<std::string>{"image.tif"}) << c.name;
    }
}

// ---- Files committed together -------------------------------------------------

class FileCommitTest : public ::testing::Test {
protected:
    FileCommitTest() {
        writeFileBytes(image_, "old image");
        writeFileBytes(world_, "old world");
    }
    TempFolder folder_{"file_commit"};
    std::string image_ = folder_.path("a.tif");
    std::string world_ = folder_.path("a.tfw");
};

TEST_F(FileCommitTest, EveryTargetIsReplacedAndEveryRemovalGoes) {
    const std::string stale = folder_.write("a.TFW", "stale");
    SafeFileWriter image(image_), world(world_);
    image.write("new image");
    world.write("new world");
    FileCommit commit;
    commit.add(world);
    commit.add(image);
    commit.remove(stale);
    commit.remove(folder_.path("missing.tfw"));
    EXPECT_TRUE(commit.commit());
    EXPECT_EQ(readFileBytes(image_), "new image");
    EXPECT_EQ(readFileBytes(world_), "new world");
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"}));
}

// One part that cannot be written, or cannot take its place, keeps every
// file as it was: nothing replaced, nothing removed, no temporary left.
TEST_F(FileCommitTest, OnePartFailingKeepsEveryFile) {
    const struct {
        const char* name;
        bool worldFails;    // the world file's contents are bad
        bool folderAtImage; // the image cannot take its place (replaced last)
    } cases[] = {
        {"a writer failed", true, false},
        {"the last replacement fails", false, true},
    };
    for (const auto& c : cases) {
        const std::string stale = folder_.write("a.TFW", "stale");
        const std::string image = c.folderAtImage ? folder_.path("in_the_way.tif") : image_;
        if (c.folderAtImage)
            fs::create_directory(image);
        {
            SafeFileWriter world(world_), other(folder_.path("b.tif")), picture(image);
            world.write("new world");
            other.write("new b");
            picture.write("new image");
            if (c.worldFails)
                world.fail();
            FileCommit commit;
            commit.remove(stale);
            commit.add(world);
            commit.add(other);
            commit.add(picture);
            EXPECT_FALSE(commit.commit()) << c.name;
        }
        EXPECT_EQ(readFileBytes(image_), "old image") << c.name;
        EXPECT_EQ(readFileBytes(world_), "old world") << c.name;
        EXPECT_EQ(readFileBytes(stale), "stale") << c.name;
        EXPECT_FALSE(fs::exists(folder_.path("b.tif"))) << c.name;
        std::vector<std::string> expected = {"a.TFW", "a.tfw", "a.tif"};
        if (c.folderAtImage)
            expected.push_back("in_the_way.tif");
        EXPECT_EQ(folder_.names(), expected) << c.name;
        fs::remove(folder_.path("in_the_way.tif"));
    }
}

} // namespace
