// The generation-2 image opened on any bytes with a memory model taken from
// the last byte: construction either throws one of the library's exceptions
// or gives an image whose every record table and block can be read (or
// refused with an exception), and whose clone answers the same.

#include "mg2_bytes_stream.h"
#include "mg2_image.h"
#include "mg2_level_structure.h"

#include "qm_exception.h"

#include <cstdlib>
#include <memory>

namespace {

using namespace Quillmark;

void check(bool condition) {
    if (!condition)
        std::abort();
}

void readEverything(MG2LevelStructure& levels) {
    levels.prepareForDecode();
    for (int32_t s = 0; s < levels.subbandCount(); ++s) {
        const MG2SubbandHeader& header = levels.subbandHeader(s);
        const Dimensions& size = header.size();
        check(size.width() > 0 && size.height() > 0);
        const SupportRectangle whole(SupportPoint{0, 0, 0},
                                     SupportPoint{size.width() - 1, size.height() - 1, 0});
        CountedPointer<MG2RecordIterator> records = levels.createRecordIterator(s, whole);
        int32_t yielded = 0;
        while (const MG2RecordTables* tables = records->next()) {
            ++yielded;
            for (int32_t b = 0; b < tables->bandCount(); ++b) {
                const MG2BandTable& table = tables->band(b);
                check(table.symbolValues().size() <= 256);
                for (int32_t k = 0; k < table.blockCount(); ++k) {
                    const std::span<const uint8_t> data = levels.blockData(table, k);
                    check(data.size() == size_t(table.blockLength(k)) + 2);
                    check(table.blockOffset(k) + data.size() <= levels.streamSize());
                }
            }
        }
        check(yielded == header.recordCount());
    }
    levels.finishDecode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t model = size > 0 ? data[size - 1] % 8 : 0;
    mg2struct::BytesStream stream(mg2struct::Bytes(data, data + size));
    try {
        MG2Image image(stream, model);
        check(image.getWidth() > 0 && image.getHeight() > 0 && image.getNumLevels() >= 0 &&
              image.getNumBands() > 0);
        MG2LevelStructure& levels = *image.getMG2Levels();
        check(levels.subbandCount() == 3 * image.getNumLevels() + 1);
        std::unique_ptr<MG2LevelStructure> clone = levels.clone();
        check(clone->width() == levels.width() && clone->subbandCount() == levels.subbandCount());
        readEverything(*clone);
    } catch (const Exception&) {
    }
    return 0;
}
