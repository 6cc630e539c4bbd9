// The generation-3 image opened on any bytes, as the MrSID reader opens
// one: construction either throws one of the library's exceptions or gives
// an image whose properties are all answered. The same bytes are parsed as
// a classical metadata block, which answers a record count or one of its
// documented codes.

#include "mg3_classical_metadata.h"
#include "mg3_image.h"
#include "mg3_image_reader.h"

#include "qm_bufferedFileStream.h"
#include "qm_exception.h"
#include "qm_metadataHandle.h"

#include <cstdlib>
#include <span>
#include <sstream>

namespace {

using namespace Quillmark;

void exerciseImage(const uint8_t* data, size_t size) {
    BufferedFileStream stream;
    if (!stream.open(nullptr, "w+b", nullptr) || (size > 0 && !stream.write(data, size)) ||
        !stream.seek(0, seekFromBeginning))
        std::abort();
    try {
        MG3Image image(stream);
        if (image.getWidth() <= 0 || image.getHeight() <= 0 || image.getNumLevels() < 0 ||
            image.getNumBands() <= 0 || image.pixelLayout().bandCount() != image.getNumBands())
            std::abort();
        const PixelValue props = image.getPixelProps();
        (void)props;
        std::ostringstream text;
        image.dump(text);
        image.dimensionsAtLevel(image.getNumLevels());
    } catch (const Exception&) {
    }
}

void exerciseBlock(const uint8_t* data, size_t size) {
    MG3ClassicalMetadata metadata;
    const int32_t result = metadata.read(std::span<const uint8_t>(data, size));
    namespace R = ClassicalMetadataResult;
    if (result < 0 && result != R::readFailure && result != R::unsupportedVersion &&
        result != R::badDimensionCount)
        std::abort();
    MetadataDatabase database;
    database.addClassicalTags(metadata.table());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    exerciseImage(data, size);
    // A metadata block after the eight bytes of a file header.
    exerciseBlock(data + (size >= 8 ? 8 : size), size >= 8 ? size - 8 : 0);
    return 0;
}
