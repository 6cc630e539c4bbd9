// Damaged copies of a small file (cut at every length, and thousands of
// single bytes changed) open and read with nothing but the documented
// exceptions, and nothing is allocated beyond the file's size.
#include "largest_allocation.h"
#include "mg2_file_writer.h"
#include "mg2_opened_image.h"

#include "qm_messageCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

using namespace Quillmark;
using namespace mg2struct;

// An RGB file of two levels and several records per subband, with coded
// blocks, an absent band and a metadata block.
mg2test::Mg2Written smallFile() {
    mg2test::Mg2File file = mg2test::gridFile(40, 30, 3, 2, 16, 12, 8, 8);
    for (std::size_t s = 0; s < file.subbands.size(); s += 3) {
        mg2test::Mg2BandTable& table = *file.subbands[s].records[0].bands[0];
        std::vector<std::int32_t> values(64, 0);
        values[3] = 5;
        values[9] = -200;
        values[63] = 1000;
        table.blocks[0].symbols = mg2test::symbolsForCoefficients(values);
        mg2test::useCodesForBlocks(table);
    }
    file.subbands.back().records.back().bands[1].reset();
    file.metadata = mg3test::MetadataBlock{};
    file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.0}});
    file.metadata->entries.push_back({"IMAGE::Y_RESOLUTION", std::vector<double>{2.0}});
    file.metadata->entries.push_back({"IMAGE::XY_ORIGIN", std::vector<double>{10.0, 20.0}});
    file.colourScheme = 0;
    return mg2test::writeFile(file);
}

// The texts an open or a read may end with.
bool documented(const Thrown& thrown) {
    static const std::set<std::string> plain = {
        messageText(Message::markerProblem),
        messageText(Message::notMrSIDImage),
        messageText(Message::unknownColorSpace),
        messageText(Message::badMetadataCast),
        messageText(0x1000187), // lookup table of an unusable sample type
        messageText(0x1000192),
        messageText(0x1000193),
        messageText(0x1000194),
        messageText(0x1000195),
    };
    if (thrown.type == "DataFormatException")
        return thrown.text == messageText(Message::markerProblem);
    if (thrown.type == "UnsupportedVersionException")
        return thrown.text == messageText(Message::unsupportedVersion) + " " +
                                  messageText(Message::newerImageVersion);
    if (thrown.type == "IOException")
        return thrown.ioKind == IOException::kindRead;
    if (thrown.type == "GeometryException")
        return thrown.text.rfind("[4][2361]", 0) == 0;
    return thrown.type == "Exception" && plain.count(thrown.text) == 1;
}

struct Outcome {
    std::map<std::string, int> seen; // what was thrown, by type and text
    std::size_t opened = 0;
    std::size_t largestAllocation = 0;
    std::size_t largestFile = 0;
};

void openAndRead(const Bytes& bytes, std::int32_t model, Outcome& outcome) {
    BytesStream stream(bytes);
    std::unique_ptr<MG2Image> image;
    std::optional<Thrown> thrown;
    test::resetLargestAllocation();
    try {
        thrown = thrownBy([&] {
            image = std::make_unique<MG2Image>(stream, model);
            readEveryBlock(*image->getMG2Levels());
        });
    } catch (const std::exception& e) {
        ADD_FAILURE() << "model " << model << ", " << bytes.size() << " bytes: " << e.what();
        return;
    }
    const std::size_t largest = test::largestAllocation();
    if (largest > outcome.largestAllocation) {
        outcome.largestAllocation = largest;
        outcome.largestFile = bytes.size();
    }
    // Allocations stay within the stream's size (plus the parser's fixed
    // tables and the structure's small fixed arrays).
    EXPECT_LE(largest, bytes.size() + 4096) << "model " << model;
    if (image)
        ++outcome.opened;
    if (thrown) {
        EXPECT_TRUE(documented(*thrown)) << thrown->type << ": " << thrown->text;
        ++outcome.seen[thrown->type + ": " + thrown->text];
    }
}

constexpr std::int32_t kModels[] = {0, 2, 7};

TEST(MG2DamagedFile, CutAtEveryLength) {
    const mg2test::Mg2Written written = smallFile();
    Outcome outcome;
    for (std::size_t length = 0; length <= written.bytes.size(); ++length)
        openAndRead(Bytes(written.bytes.begin(), written.bytes.begin() + std::ptrdiff_t(length)),
                    kModels[length % 3], outcome);
    // The whole file reads, and so do copies that only lose the end of the
    // metadata block.
    EXPECT_GT(outcome.opened, 0u);
    for (const auto& [what, count] : outcome.seen)
        std::cout << count << " x " << what << "\n";
    std::cout << "largest allocation " << outcome.largestAllocation << " for a file of "
              << outcome.largestFile << " bytes\n";
}

TEST(MG2DamagedFile, ChangedBytes) {
    const mg2test::Mg2Written written = smallFile();
    std::mt19937 random(44017);
    std::uniform_int_distribution<std::size_t> where(0, written.bytes.size() - 1);
    std::uniform_int_distribution<int> value(0, 255);
    Outcome outcome;
    for (int flip = 0; flip < 5000; ++flip) {
        Bytes bytes = written.bytes;
        const std::size_t at = where(random);
        // Half of the changes in the header, offset table and first
        // subband header, where a byte matters most.
        const std::size_t position = flip % 2 == 0 ? at % 120 : at;
        bytes[position] = std::uint8_t(flip % 4 == 1 ? bytes[position] ^ 0x80 : value(random));
        openAndRead(bytes, kModels[flip % 3], outcome);
    }
    EXPECT_GT(outcome.opened, 1000u);
    for (const auto& [what, count] : outcome.seen)
        std::cout << count << " x " << what << "\n";
    std::cout << "largest allocation " << outcome.largestAllocation << " for a file of "
              << outcome.largestFile << " bytes\n";
}

} // namespace
