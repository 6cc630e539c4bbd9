#include "file_bytes.h"
#include "file_commit.h"
#include "file_places.h"
#include "safe_file_writer.h"
#include "temp_folder.h"
#include "write_faults.h"
#include "write_rules.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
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
using pw::nameOf;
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

const auto kEveryTemporary = ::testing::Values(Temporary::Unnamed, Temporary::Named);
std::string temporaryName(const ::testing::TestParamInfo<Temporary>& info) {
    return info.param == Temporary::Unnamed ? "Unnamed" : "Named";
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

// A FIFO, a socket or a device at the target is never replaced by a file.
TEST_P(SafeFileWriterTest, OnlyAPlainFileOrNothingIsReplaced) {
    const struct {
        const char* name;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } cases[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }, S_IFIFO},
        {"socket",
         [](const std::string& p) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf(address.sun_path, sizeof address.sun_path, "%s", p.c_str());
             const bool bound =
                 ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(fd);
             return bound;
         },
         S_IFSOCK},
        // A device node can be made by root only.
        {"device",
         [](const std::string& p) {
             return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         S_IFCHR},
    };
    for (const auto& c : cases) {
        const std::string target = folder_.path(std::string("special.") + c.name);
        if (!c.make(target))
            continue;
        EXPECT_FALSE(writeSafely(target, "bytes")) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat(target.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name << ": replaced by a plain file";
        // Through a link the same.
        const std::string link = folder_.path(std::string("link.") + c.name);
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        EXPECT_FALSE(writeSafely(link, "bytes")) << c.name;
        EXPECT_TRUE(isLink(link)) << c.name;
    }
    for (const std::string& name : folder_.names())
        EXPECT_EQ(name.find(".~"), std::string::npos) << "temporary left: " << name;
}

// Every name a folder holds, up to 255 bytes, and a path near the longest
// the system takes, can be created and replaced: the temporary's name is
// made to fit.
TEST_P(SafeFileWriterTest, AnyNameTheFolderHoldsCanBeWritten) {
    std::vector<std::string> targets;
    for (size_t length = 248; length <= 255; ++length)
        targets.push_back(folder_.path(std::string(length - 4, 'n') + ".ric"));
    // Two bytes of a character at the cut: the temporary's name stays whole
    // text.
    targets.push_back(folder_.path(std::string(245, 'u') + "\xc3\xa9\xc3\xa9.tif"));
    std::string deep = folder_.path();
    while (deep.size() + 201 < 4089 - 12) {
        deep += "/" + std::string(200, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    }
    deep += "/" + std::string(4089 - deep.size() - 5, 'f') + ".tif";
    ASSERT_EQ(deep.size(), 4089u);
    targets.push_back(deep);
    for (const std::string& target : targets) {
        const std::string shown = std::to_string(nameOf(target).size()) + "-byte name, " +
                                  std::to_string(target.size()) + "-byte path";
        EXPECT_TRUE(writeSafely(target, "first")) << shown;
        EXPECT_TRUE(writeSafely(target, "second")) << shown;
        EXPECT_EQ(readFileBytes(target), "second") << shown;
        for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path()))
            EXPECT_NE(entry.path().filename().string().front(), '.') << shown << ": temporary left";
    }
}

// A disk saved to can be ejected: once the save has returned, the process
// holds nothing open in the folder.
TEST_P(SafeFileWriterTest, NoDescriptorOfTheFolderIsHeldAfterTheSave) {
    const auto heldInFolder = [&] {
        std::vector<std::string> held;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string opened = fs::read_symlink(entry.path(), error).string();
            if (!error && (opened == folder_.path() || opened.starts_with(folder_.path() + "/")))
                held.push_back(opened);
        }
        return held;
    };
    writeFileBytes(target_, "old");
    EXPECT_TRUE(writeSafely(target_, "new"));
    EXPECT_EQ(heldInFolder(), std::vector<std::string>()) << "after replacing a file";
    EXPECT_TRUE(writeSafely(folder_.path("new.ric"), "new"));
    EXPECT_EQ(heldInFolder(), std::vector<std::string>()) << "after creating a file";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, SafeFileWriterTest, kEveryTemporary, temporaryName);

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

// ---- Permissions ------------------------------------------------------------

// A file the user may not write is not replaced, as opening it for writing
// would fail; a file the user may write in a folder where the user may not
// create files is written in place. Run as a user to whom permissions
// apply (not root).
class PermissionsTest : public ::testing::TestWithParam<Temporary> {
protected:
    PermissionsTest() { ::chmod(folder_.path().c_str(), 0777); }
    bool writeAsUser(const std::string& path, std::string_view bytes, bool bad = false) const {
        return asUnprivilegedUser([&] {
                   SafeFileWriter writer(path, GetParam());
                   writer.write(bytes);
                   if (bad)
                       writer.fail();
                   return writer.commit();
               })
            .returned(true);
    }
    TempFolder folder_{"permissions"};
};

TEST_P(PermissionsTest, AFileTheUserMayNotWriteIsKept) {
    const std::string target = folder_.write("catalogue.ric", "read only");
    ::chmod(target.c_str(), 0444);
    EXPECT_FALSE(writeAsUser(target, "new"));
    EXPECT_EQ(readFileBytes(target), "read only");
    EXPECT_EQ(modeOf(target), 0444u);
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"catalogue.ric"});
    // A link to it changes nothing.
    const std::string link = folder_.path("link.ric");
    ASSERT_EQ(::symlink("catalogue.ric", link.c_str()), 0);
    EXPECT_FALSE(writeAsUser(link, "new"));
    EXPECT_EQ(readFileBytes(target), "read only");
}

TEST_P(PermissionsTest, AWritableFileInAClosedFolderIsWrittenInPlace) {
    const std::string target = folder_.write("image.tif", "old contents, longer than the new");
    ::chmod(target.c_str(), 0666);
    ::chmod(folder_.path().c_str(), 0555);
    EXPECT_FALSE(writeAsUser(target, "failed", true));
    EXPECT_EQ(readFileBytes(target), "old contents, longer than the new")
        << "a failed write must keep the old file";
    EXPECT_TRUE(writeAsUser(target, "new"));
    EXPECT_EQ(readFileBytes(target), "new");
    EXPECT_EQ(modeOf(target), 0666u);
    // A new file cannot be made there.
    EXPECT_FALSE(writeAsUser(folder_.path("new.tif"), "new"));
    EXPECT_EQ(folder_.names(), std::vector<std::string>{"image.tif"});
    ::chmod(folder_.path().c_str(), 0777);
}

INSTANTIATE_TEST_SUITE_P(Temporaries, PermissionsTest, kEveryTemporary, temporaryName);

// ---- Temporaries left by dead writers -----------------------------------------

// A writer that dies leaves a named temporary where the file system has no
// files without names; the next write to that target removes it, but never
// a live writer's, another target's, or a user's file of a similar name.
TEST(StaleTemporariesTest, AWriteRemovesWhatDeadWritersOfItsTargetLeft) {
    TempFolder folder{"stale"};
    const std::string target = folder.write("out.tif", "old");
    const std::string other = folder.write("other.tif", "other");
    const auto dieWhileWriting = [](const std::string& path) {
        return inChild([&]() -> bool {
            SafeFileWriter writer(path, Temporary::Named);
            writer.write(std::string(70000, 'x'));
            killSelf();
        });
    };
    ASSERT_TRUE(dieWhileWriting(target).killedBy(SIGKILL));
    ASSERT_TRUE(dieWhileWriting(target).killedBy(SIGKILL));
    ASSERT_TRUE(dieWhileWriting(other).killedBy(SIGKILL));
    ASSERT_EQ(folder.entryCount(), 5u);
    const std::vector<std::string> users = {folder.write(".out.tif.backup", "user's"),
                                            folder.write(".out.tif.~short", "user's")};
    SafeFileWriter live(target, Temporary::Named);
    ASSERT_TRUE(live.write("live"));

    EXPECT_TRUE(pw::writeFileSafely(target, "new"));
    EXPECT_EQ(readFileBytes(target), "new");
    for (const std::string& user : users)
        EXPECT_EQ(readFileBytes(user), "user's");
    EXPECT_EQ(readFileBytes(live.tempPath()), "live");
    std::vector<std::string> left;
    for (const std::string& name : folder.names())
        if (pw::isTemporaryNameFor(name, "other.tif"))
            left.push_back(name);
    EXPECT_EQ(left.size(), 1u) << "another target's temporary was removed";
    EXPECT_EQ(folder.entryCount(), 6u);
    EXPECT_TRUE(live.commit());
    EXPECT_EQ(readFileBytes(target), "live");
}

// A writer that died creating a file leaves a temporary that the first
// save of that file removes, once the file is there.
TEST(StaleTemporariesTest, TheFirstSaveOfANewFileRemovesWhatADeadWriterLeft) {
    TempFolder folder{"stale"};
    const std::string target = folder.path("new.tif");
    ASSERT_TRUE(inChild([&]() -> bool {
                    SafeFileWriter writer(target, Temporary::Named);
                    writer.write("part");
                    killSelf();
                }).killedBy(SIGKILL));
    ASSERT_EQ(folder.entryCount(), 1u);
    EXPECT_TRUE(pw::writeFileSafely(target, "new"));
    EXPECT_EQ(folder.names(), std::vector<std::string>{"new.tif"});
}

// Only what is certainly a dead writer's goes: a user's files whose names
// look like temporaries stay, also read-only ones.
TEST(StaleTemporariesTest, NoFileThatMayBeAUsersIsRemoved) {
    const struct {
        const char* target;
        const char* kept;
        mode_t mode;
    } cases[] = {
        {"out.tif", ".out.tif.~backup", 0644},
        {"out.tif", ".out.tif.~x1cazy", 0444},
        {"out.tfw", ".out.tfw.~2024v1", 0444},
    };
    for (const auto& c : cases) {
        TempFolder folder{"stale"};
        const std::string kept = folder.write(c.kept, "user's");
        ASSERT_EQ(::chmod(kept.c_str(), c.mode), 0);
        folder.write(c.target, "old");
        EXPECT_TRUE(pw::writeFileSafely(folder.path(c.target), "new")) << c.kept;
        EXPECT_EQ(readFileBytes(kept), "user's") << c.kept;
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

// The same writer, or the same target, cannot be added twice: the commit
// fails and every file stays as it was.
TEST_F(FileCommitTest, AWriterOrATargetAddedTwiceIsRefused) {
    for (const bool sameWriter : {true, false}) {
        const char* name = sameWriter ? "the same writer" : "another writer of the same target";
        {
            SafeFileWriter world(world_), again(folder_.path("./a.tfw"));
            world.write("new world");
            again.write("other world");
            FileCommit commit;
            EXPECT_TRUE(commit.add(world)) << name;
            EXPECT_FALSE(commit.add(sameWriter ? world : again)) << name;
            EXPECT_FALSE(commit.commit()) << name;
        }
        EXPECT_EQ(readFileBytes(world_), "old world") << name;
        EXPECT_EQ(folder_.names(), (std::vector<std::string>{"a.tfw", "a.tif"})) << name;
    }
}

// A removal that reaches one of the commit's own targets leaves it to the
// writer: the save succeeds and the target holds the new contents.
TEST_F(FileCommitTest, ARemovalOfATargetLeavesItToItsWriter) {
    const std::string link = folder_.path("hard_link.tfw");
    ASSERT_EQ(::link(world_.c_str(), link.c_str()), 0);
    for (const std::string& removed : {world_, folder_.path("./a.tfw"), link}) {
        SafeFileWriter world(world_), image(image_);
        world.write("new world");
        image.write("new image");
        FileCommit commit;
        commit.add(world);
        commit.add(image);
        commit.remove(removed);
        EXPECT_TRUE(commit.commit()) << removed;
        EXPECT_EQ(readFileBytes(world_), "new world") << removed;
        EXPECT_EQ(readFileBytes(image_), "new image") << removed;
        writeFileBytes(world_, "old world");
        fs::remove(link);
        ASSERT_EQ(::link(world_.c_str(), link.c_str()), 0);
    }
}

} // namespace
