#include "file_bytes.h"
#include "file_commit.h"
#include "safe_file_writer.h"
#include "step_fault_sweep.h"
#include "system_call_shim.h"
#include "temp_folder.h"
#include "write_faults.h"
#include "write_rules.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdio.h>
#include <string>
#include <unistd.h>

namespace {

bool endsWith(const char* text, std::string_view end) {
    const std::string_view s = text;
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

} // namespace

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
    ~FileCommitFaultsTest() override { clearHooks(); }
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
            StepFault{StepFault::Step::Fsync, killedAt, 0}.arm();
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
        onRename([](const RenameCall&) -> int { killSelf(); });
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

// An old image left only under a hidden name (its name empty) survives a
// save of that name that fails at its rename, and goes only once a save
// has put a new image under the name.
TEST_F(FileCommitFaultsTest, AHiddenOldCopyStaysWhileItsNameIsEmpty) {
    ASSERT_EQ(std::remove(image_.c_str()), 0);
    const std::string hidden = folder_.write(pw::temporaryNameFor("a.tif"), "old image");
    onRename([](const RenameCall& call) {
        return endsWith(call.to, "/a.tif") || std::strcmp(call.to, "a.tif") == 0 ? EIO : 0;
    });
    EXPECT_FALSE(writePair("new image", "new world"));
    clearHooks();
    EXPECT_EQ(readFileBytes(hidden), "old image");
    EXPECT_EQ(readFileBytes(world_), "old world");
    EXPECT_TRUE(writePair("new image", "new world"));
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
        onRename([&](const RenameCall& call) {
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
        });
        onLink([&](const char* from, const char*) {
            return c.linksRefused && std::strncmp(from, "/proc/", 6) != 0 ? EPERM : 0;
        });
        EXPECT_FALSE(writePair("new image", "new world")) << c.name;
        clearHooks();
        expectOldPair(c.name);
        // And where nothing fails, the same ways replace both.
        onRename([&](const RenameCall& call) {
            return c.exchangeRefused && (call.flags & RENAME_EXCHANGE) ? EINVAL : 0;
        });
        onLink([&](const char* from, const char*) {
            return c.linksRefused && std::strncmp(from, "/proc/", 6) != 0 ? EPERM : 0;
        });
        EXPECT_TRUE(writePair("new image", "new world")) << c.name;
        clearHooks();
        EXPECT_EQ(readFileBytes(image_), "new image") << c.name;
        EXPECT_EQ(readFileBytes(world_), "new world") << c.name;
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"})) << c.name;
        writeFileBytes(image_, "old image");
        writeFileBytes(world_, "old world");
    }
}

// Wherever a write is killed or fails, each name holds the old file or the
// new one, also where names cannot be swapped and there are no hard links
// or unnamed files (exFAT and FAT sticks, many shares); a failure is
// reported, and the next write replaces everything and leaves nothing else.
TEST(FileCommitStepFaultsTest, EveryNameHoldsTheOldFileOrTheNewOne) {
    const struct {
        const char* name;
        bool pair;
        bool removableDisk;
    } cases[] = {
        {"one file", false, false},
        {"one file, removable disk", false, true},
        {"pair", true, false},
        {"pair, removable disk", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"step_faults"};
        std::vector<SweptFile> files = {{folder.path("a.tif"), "old image", "new image"}};
        if (c.pair)
            files.insert(files.begin(), {folder.path("a.tfw"), "old world", "new world"});
        sweepStepFaults(
            folder.path(), files,
            [&] {
                if (c.removableDisk)
                    actLikeRemovableDisk();
            },
            [&](bool newBytes) {
                std::vector<std::unique_ptr<SafeFileWriter>> writers;
                FileCommit commit;
                for (const SweptFile& file : files) {
                    writers.push_back(std::make_unique<SafeFileWriter>(file.path));
                    writers.back()->write(newBytes ? file.newBytes : "other " + file.newBytes);
                    commit.add(*writers.back());
                }
                return commit.commit();
            });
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
        onRename([&](const RenameCall&) {
            if (++renames == 2) {
                // The first rename is done; the second waits.
                static_cast<void>(::write(stalled[1], "x", 1));
                ::usleep(300000);
            }
            return 0;
        });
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
