// Seed files of the generation-2 structure fuzzer, made with the test-side
// writer: grey and RGB files of a few levels, one and many records per
// subband, coded blocks, an absent band, with and without metadata. The
// last byte of each picks the memory model.

#include "mg2_file_writer.h"
#include "seed_folder.h"

namespace {

mg2test::Bytes withModel(mg2test::Bytes bytes, std::uint8_t model) {
    bytes.push_back(model); // past the end of the data: read as padding
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    const pwfuzz::SeedFolder seeds(argc, argv);
    {
        mg2test::Mg2File file = mg2test::gridFile(40, 30, 3, 2, 16, 12, 8, 8);
        mg2test::Mg2BandTable& table = *file.subbands[0].records[0].bands[0];
        std::vector<std::int32_t> values(64, 0);
        values[5] = 9;
        values[40] = -700;
        table.blocks[0].symbols = mg2test::symbolsForCoefficients(values);
        mg2test::useCodesForBlocks(table);
        file.subbands.back().records.back().bands[1].reset();
        file.metadata = mg3test::MetadataBlock{};
        file.metadata->entries.push_back({"IMAGE::X_RESOLUTION", std::vector<double>{2.0}});
        file.colourScheme = 0;
        seeds.write("rgb_metadata", withModel(mg2test::writeFile(file).bytes, 0));
    }
    {
        const mg2test::Mg2File file = mg2test::gridFile(70, 50, 1, 3, 1u << 20, 1u << 20, 16, 16);
        seeds.write("grey_one_record", withModel(mg2test::writeFile(file).bytes, 2));
    }
    {
        const mg2test::Mg2File file = mg2test::gridFile(33, 21, 1, 1, 5, 4, 2, 2);
        seeds.write("grey_many_records", withModel(mg2test::writeFile(file).bytes, 7));
    }
    return 0;
}
