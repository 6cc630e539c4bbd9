// The generation-3 image opened on any bytes through a file stream, as the
// MrSID reader opens a file, and decoded through a navigator into scene
// buffers as readers decode it, whatever size its header claims: opening
// and decoding either throw one of the library's exceptions or succeed,
// within the fuzzer's memory and time limits.

#include "mg3_image.h"
#include "mg3_memory_budget.h"
#include "navigator_decode.h"
#include "scratch_folder.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileStream.h"

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using namespace Quillmark;

void exercise(const std::string& path) {
    FileStream stream;
    if (!stream.open(path.c_str(), "rb", nullptr))
        std::abort();
    std::unique_ptr<MG3Image> image;
    try {
        image = std::make_unique<MG3Image>(stream);
    } catch (const Exception&) {
        return;
    }
    // Scenes take 8-bit samples: odd widths in the image's own colour space,
    // even ones as RGB (through the colour transformers).
    PixelLayout layout = image->pixelLayout();
    if ((image->getWidth() & 1) == 0)
        layout = PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                             SampleType::uint8);
    layout.setSampleType(SampleType::uint8);
    layout.setBitsPerSample(8);
    pwfuzz::decodeAsReaders(*image, layout);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerColorTransformers();
    // A host's budget: a coded sub-block's decode, whose work follows its
    // area and planes, stays within the fuzzer's memory and time limits.
    MG3MemoryBudget::setHostLimit(std::uint64_t{64} << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const pwfuzz::ScratchFolder folder;
    exercise(
        folder.put("image.sid", std::string_view(reinterpret_cast<const char*>(data), size), true));
    return 0;
}
