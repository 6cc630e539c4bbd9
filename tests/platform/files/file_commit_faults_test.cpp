#include "file_bytes.h"
#include "file_commit.h"
#include "safe_file_writer.h"
#include "temp_folder.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <stdio.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// What the kernel calls below answer: a hook returns an error number to
// fail the call with, or 0 to let it through.
struct RenameCall {
    const char* from;
    const char* to;
    unsigned flags;
};
std::function<int(const RenameCall&)> renameFault;
std::function<int(const char* from, const char* to)> linkFault;
std::function<void(int count)> beforeFsync;
int fsyncCount = 0;

bool endsWith(const char* text, std::string_view end) {
    const std::string_view s = text;
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

} // namespace

// Stand in for the C library's calls in this program, so that a test can
// make the kernel refuse a rename or a link, or die in a flush.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    if (renameFault) {
        if (const int error = renameFault({from, to, flags})) {
            errno = error;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int rename(const char* from, const char* to) noexcept {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to,
                      int flags) noexcept {
    if (linkFault) {
        if (const int error = linkFault(from, to)) {
            errno = error;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

extern "C" int fsync(int fd) {
    ++fsyncCount;
    if (beforeFsync)
        beforeFsync(fsyncCount);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using pw::FileCommit;
using pw::SafeFileWriter;
using namespace write_faults;

class FileCommitFaultsTest : public ::testing::Test {
protected:
    FileCommitFaultsTest() {
        writeFileBytes(image_, "old image");
        writeFileBytes(world_, "old world");
    }
    ~FileCommitFaultsTest() override {
        renameFault = nullptr;
        linkFault = nullptr;
        beforeFsync = nullptr;
    }
    // Writes a new pair, world file first as the image outputs do.
    bool writePair(const std::string& image, const std::string& world) const {
        SafeFileWriter worldFile(world_), imageFile(image_);
        worldFile.write(world);
        imageFile.write(image);
        FileCommit commit;
        commit.add(worldFile);
        commit.add(imageFile);
        return commit.commit();
    }
    void expectOldPair(const char* why) const {
        EXPECT_EQ(readFileBytes(image_), "old image") << why;
        EXPECT_EQ(readFileBytes(world_), "old world") << why;
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"})) << why;
    }
    TempFolder folder_{"commit_faults"};
    std::string image_ = folder_.path("a.tif");
    std::string world_ = folder_.path("a.tfw");
};

// Both parts are on the disk before either takes a name: a process killed
// in the image's flush leaves the old pair and nothing else, and one
// killed in the world file's flush too.
TEST_F(FileCommitFaultsTest, AWriterKilledWhileFlushingLeavesTheOldPairAlone) {
    for (const int killedAt : {1, 2}) {
        const ChildEnd end = inChild([&] {
            fsyncCount = 0;
            beforeFsync = [&](int count) {
                if (count == killedAt)
                    killSelf();
            };
            return writePair("new image", "new world");
        });
        EXPECT_TRUE(end.killedBy(SIGKILL)) << killedAt;
        expectOldPair(killedAt == 1 ? "killed in the first flush" : "killed in the second flush");
    }
}

// Killed once both parts have their hidden names, just before the first
// rename, a writer leaves the old pair and two hidden temporaries; the
// next write of that pair removes them.
TEST_F(FileCommitFaultsTest, TheNextWriteRemovesTheTemporariesOfAWriterKilledBeforeItsRenames) {
    const ChildEnd end = inChild([&] {
        renameFault = [](const RenameCall&) -> int { killSelf(); };
        return writePair("new image", "new world");
    });
    ASSERT_TRUE(end.killedBy(SIGKILL));
    EXPECT_EQ(readFileBytes(image_), "old image");
    EXPECT_EQ(folder_.entryCount(), 4u);
    EXPECT_TRUE(writePair("newer image", "newer world"));
    EXPECT_EQ(readFileBytes(image_), "newer image");
    EXPECT_EQ(readFileBytes(world_), "newer world");
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"}));
}

// A second rename that fails puts the first one back, also where names
// cannot be swapped (network shares refuse RENAME_EXCHANGE) and, beyond
// that, where no hard link can keep the old file.
TEST_F(FileCommitFaultsTest, AFailedSecondRenamePutsTheFirstBack) {
    const struct {
        const char* name;
        bool exchangeRefused;
        bool linksRefused;
    } cases[] = {
        {"names swapped", false, false},
        {"no swapping", true, false},
        {"no swapping, no hard links", true, true},
    };
    for (const auto& c : cases) {
        int failures = 1;
        renameFault = [&](const RenameCall& call) {
            if (c.exchangeRefused && (call.flags & RENAME_EXCHANGE))
                return EINVAL;
            // The image's temporary file cannot take its place, once.
            const bool intoImage =
                endsWith(call.to, "/a.tif") || std::strcmp(call.to, "a.tif") == 0;
            if (intoImage && std::strstr(call.from, ".a.tif.") && failures > 0) {
                --failures;
                return EIO;
            }
            return 0;
        };
        linkFault = [&](const char* from, const char*) {
            return c.linksRefused && std::strncmp(from, "/proc/", 6) != 0 ? EPERM : 0;
        };
        EXPECT_FALSE(writePair("new image", "new world")) << c.name;
        renameFault = nullptr;
        linkFault = nullptr;
        expectOldPair(c.name);
        // And where nothing fails, the same ways replace both.
        renameFault = [&](const RenameCall& call) {
            return c.exchangeRefused && (call.flags & RENAME_EXCHANGE) ? EINVAL : 0;
        };
        linkFault = [&](const char* from, const char*) {
            return c.linksRefused && std::strncmp(from, "/proc/", 6) != 0 ? EPERM : 0;
        };
        EXPECT_TRUE(writePair("new image", "new world")) << c.name;
        renameFault = nullptr;
        linkFault = nullptr;
        EXPECT_EQ(readFileBytes(image_), "new image") << c.name;
        EXPECT_EQ(readFileBytes(world_), "new world") << c.name;
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"})) << c.name;
        writeFileBytes(image_, "old image");
        writeFileBytes(world_, "old world");
    }
}

// Two runs writing the same output take turns: the pair on the disk is
// always one run's, even when the first run stalls between its renames.
TEST_F(FileCommitFaultsTest, WritersOfTheSameOutputTakeTurns) {
    int stalled[2];
    ASSERT_EQ(::pipe(stalled), 0);
    std::fflush(nullptr);
    const pid_t first = ::fork();
    if (first == 0) {
        int renames = 0;
        renameFault = [&](const RenameCall&) {
            if (++renames == 2) {
                // The first rename is done; the second waits.
                static_cast<void>(::write(stalled[1], "x", 1));
                ::usleep(300000);
            }
            return 0;
        };
        ::_exit(writePair("image of run 1", "world of run 1") ? 1 : 0);
    }
    char byte = 0;
    ASSERT_EQ(::read(stalled[0], &byte, 1), 1);
    const ChildEnd second = inChild([&] { return writePair("image of run 2", "world of run 2"); });
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ::close(stalled[0]);
    ::close(stalled[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(second.returned(true));
    const std::string image = readFileBytes(image_), world = readFileBytes(world_);
    EXPECT_EQ(image.substr(image.size() - 5), world.substr(world.size() - 5))
        << image << " beside " << world;
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"}));
}

} // namespace
