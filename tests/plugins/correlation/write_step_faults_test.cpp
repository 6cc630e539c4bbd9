// The module's writers (world file, resource file, RLC trailer) cut short
// at every rename and flush, on a file system that cannot swap names, make
// hard links or unnamed files (exFAT and FAT sticks, many shares).

#include "correlation_session.h"
#include "file_bytes.h"
#include "resource_file_writer.h"
#include "step_fault_sweep.h"
#include "stored_record_writer.h"
#include "system_call_shim.h"
#include "text_fixtures.h"
#include "trailer_writer.h"
#include "write_faults.h"

#include <gtest/gtest.h>

namespace {

using namespace correlation_test;

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string rlcImage() {
    ShortBodyFields body;
    body.originX = 1;
    body.originY = 2;
    body.scale = 2;
    body.resolution = 3;
    TrailerImageBuilder image(1000);
    image.add(2, 1, unnamedShortRecordBytes(0x4949, 50, 100, body, ByteOrder::Little));
    return text(image.bytes());
}

TEST(CorrelationWriteStepFaultsTest, EveryWriterLeavesItsFileOldOrNew) {
    CorrelationModule module;
    ASSERT_TRUE(module.ready()) << module.error();
    const std::string tiff = "II*\0 not really pixels";
    const struct {
        const char* name;
        const char* image;
        const char* format;
        int mode;
        const char* target;
        const char* source;
        std::string old;
    } cases[] = {
        {"world file", "image.tif", "TIFF", 0, "image.tfw", "World File",
         worldFileText(1, 0, 0, -1, 5, 5)},
        {"resource file", "image.tif", "TIFF", 0, "image.res", "Resource File",
         text(resourceV1Bytes({}))},
        {"RLC trailer", "image.rlc", "RLC", 1, "image.rlc", "Image File", rlcImage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder{"corr_step_faults"};
        const std::string image = folder.path(c.image), target = folder.path(c.target);
        if (image != target)
            writeFileBytes(image, tiff);
        const auto write = [&](double originX) {
            CorrelationRecord record = recordRequest(c.source, 640, 480);
            record.originX = originX;
            record.originY = 5400000.25;
            record.scaleX = record.scaleY = 1.5;
            record.pixelsPerUnitX = record.pixelsPerUnitY = 4;
            return preparedSession(module.analyzer(), image, c.format, c.mode)->write(record) == 1;
        };
        // The new bytes, from a write in a child: a process lists a folder
        // for dead writers' temporaries once, and each write below is a
        // child of this one.
        writeFileBytes(target, c.old);
        ASSERT_TRUE(write_faults::inChild([&] { return write(700); }).returned(true));
        const std::string written = readFileBytes(target);
        ASSERT_NE(written, c.old);
        sweepStepFaults(folder.path(), {{target, c.old, written}},
                        write_faults::actLikeRemovableDisk,
                        [&](bool newBytes) { return write(newBytes ? 700 : 800); });
    }
}

} // namespace
