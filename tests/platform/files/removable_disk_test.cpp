#include "file_bytes.h"
#include "file_commit.h"
#include "removable_disk.h"
#include "safe_file_writer.h"
#include "step_fault_sweep.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pw::FileCommit;
using pw::SafeFileWriter;
using Format = RemovableDisk::Format;

std::string formatName(const ::testing::TestParamInfo<Format>& info) {
    return info.param == Format::ExFat ? "ExFat" : "Fat";
}

// Saves on the file systems USB sticks come with: no hard links, no
// swapping of names, no unnamed files, letter case ignored, on FAT no
// permissions.
class RemovableDiskTest : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        if (!disk_.mounted())
            GTEST_SKIP() << "no removable disk to write to: " << disk_.why();
    }
    void TearDown() override {
        if (disk_.mounted()) {
            EXPECT_TRUE(disk_.unmount())
                << "the disk cannot be ejected after the save: " << std::strerror(errno);
        }
    }
    // Saves an image and its world file as the image outputs do: the world
    // file first, and the stale world file in the other letter case removed.
    bool savePair(const std::string& image, const std::string& world, const std::string& stale,
                  const std::string& tag) const {
        SafeFileWriter worldFile(disk_.path(world)), imageFile(disk_.path(image));
        worldFile.write("world " + tag);
        imageFile.write("image " + tag);
        FileCommit commit;
        commit.add(worldFile);
        commit.add(imageFile);
        commit.remove(disk_.path(stale));
        return commit.commit();
    }

    RemovableDisk disk_{GetParam()};
};

// A save over an existing pair ends as anywhere else: the new pair under
// the names asked for, nothing else beside it, and the disk can be ejected
// at once.
TEST_P(RemovableDiskTest, ASaveOverAnExistingPairReplacesBoth) {
    const struct {
        const char* name;
        const char* oldImage;
        const char* oldWorld;
        const char* image;
        const char* world;
        const char* stale;
    } cases[] = {
        {"same names", "out.tif", "out.tfw", "out.tif", "out.tfw", "out.TFW"},
        {"other letter case", "OUT.tif", "OUT.tfw", "out.tif", "out.Tfw", "out.TFW"},
    };
    for (const auto& c : cases) {
        writeFileBytes(disk_.path(c.oldImage), "old image");
        writeFileBytes(disk_.path(c.oldWorld), "old world");
        EXPECT_TRUE(savePair(c.image, c.world, c.stale, "1")) << c.name;
        EXPECT_TRUE(savePair(c.image, c.world, c.stale, "2")) << c.name << ", saved again";
        EXPECT_EQ(readFileBytes(disk_.path(c.image)), "image 2") << c.name;
        EXPECT_EQ(readFileBytes(disk_.path(c.world)), "world 2") << c.name;
        EXPECT_EQ(namesInFolder(disk_.path()), (std::vector<std::string>{c.world, c.image}))
            << c.name;
        for (const std::string& name : namesInFolder(disk_.path()))
            std::remove(disk_.path(name).c_str());
    }
}

// An image without georeferencing replaces one with a world file: the
// world file goes, asked for in both letter cases (one file here).
TEST_P(RemovableDiskTest, AnUnplacedSaveTakesTheOldWorldFileAway) {
    writeFileBytes(disk_.path("out.tif"), "old image");
    writeFileBytes(disk_.path("out.tfw"), "old world");
    SafeFileWriter image(disk_.path("out.tif"));
    image.write("new image");
    FileCommit commit;
    commit.add(image);
    commit.remove(disk_.path("out.tfw"));
    commit.remove(disk_.path("out.TFW"));
    EXPECT_TRUE(commit.commit());
    EXPECT_EQ(readFileBytes(disk_.path("out.tif")), "new image");
    EXPECT_EQ(namesInFolder(disk_.path()), std::vector<std::string>{"out.tif"});
}

// A single file (a catalogue, an SDL file) replaced on its own.
TEST_P(RemovableDiskTest, ASaveOverAnExistingFileReplacesIt) {
    writeFileBytes(disk_.path("sheets.ric"), "old catalogue");
    EXPECT_TRUE(pw::writeFileSafely(disk_.path("sheets.ric"), "new catalogue"));
    EXPECT_EQ(readFileBytes(disk_.path("sheets.ric")), "new catalogue");
    EXPECT_EQ(namesInFolder(disk_.path()), std::vector<std::string>{"sheets.ric"});
}

// Killed or failed at any rename or flush, a save leaves each name holding
// the old file or the new one, and the next save leaves the pair alone.
TEST_P(RemovableDiskTest, ACutShortSaveLeavesEachNameHoldingOldOrNew) {
    if (GetParam() == Format::Fat)
        GTEST_SKIP() << "the FUSE FAT driver cannot shorten a file (the fixture's old "
                        "contents would not be put back), and stalls on some cut-short "
                        "writes; the shim's refusals stand in for FAT in file_commit_faults_test";
    const std::vector<SweptFile> files = {{disk_.path("out.tfw"), "old world", "new world"},
                                          {disk_.path("out.tif"), "old image", "new image"}};
    sweepStepFaults(
        disk_.path(), files, [] {},
        [&](bool newBytes) {
            SafeFileWriter world(files[0].path), image(files[1].path);
            world.write(newBytes ? "new world" : "newer world");
            image.write(newBytes ? "new image" : "newer image");
            FileCommit commit;
            commit.add(world);
            commit.add(image);
            return commit.commit();
        });
}

INSTANTIATE_TEST_SUITE_P(Formats, RemovableDiskTest, ::testing::Values(Format::ExFat, Format::Fat),
                         formatName);

} // namespace
