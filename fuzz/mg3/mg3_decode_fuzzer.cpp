// The generation-3 image opened on any bytes through a file stream, as the
// MrSID reader opens a file, and decoded through a navigator into scene
// buffers: the whole image at its coarsest level, a small region at level 0
// and one magnified. Opening and decoding either throw one of the library's
// exceptions or succeed. Images whose coarsest level is larger than a few
// megapixels are only opened, so that runs stay fast.

#include "mg3_image.h"
#include "navigator_decode.h"
#include "scratch_folder.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileStream.h"
#include "qm_mrsidNavigator.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using namespace Quillmark;

constexpr int64_t kMaxScenePixels = int64_t{1} << 20;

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
    const int32_t coarsest = image->getNumLevels();
    Dimensions smallest(0, 0);
    try {
        smallest = image->dimensionsAtLevel(coarsest);
    } catch (const Exception&) {
        return;
    }
    if (int64_t{smallest.width()} * smallest.height() > kMaxScenePixels)
        return;
    // Scenes take 8-bit samples: odd widths in the image's own colour space,
    // even ones as RGB (through the colour transformers).
    PixelLayout layout = image->pixelLayout();
    if ((image->getWidth() & 1) == 0)
        layout = PixelLayout(PixelLayout::pixelInterleaved, ColorSpace(ColorSpace::rgb),
                             SampleType::uint8);
    layout.setSampleType(SampleType::uint8);
    layout.setBitsPerSample(8);
    try {
        MrSIDNavigator navigator(*image);
        pwfuzz::decodeRegion(navigator, layout, coarsest, 0, 0, std::max(smallest.width(), 1),
                             std::max(smallest.height(), 1));
        pwfuzz::decodeRegion(navigator, layout, 0, image->getWidth() / 3, image->getHeight() / 3,
                             40, 30);
        pwfuzz::decodeRegion(navigator, layout, -1, image->getWidth() / 2, image->getHeight() / 2,
                             24, 20);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerColorTransformers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const pwfuzz::ScratchFolder folder;
    exercise(
        folder.put("image.sid", std::string_view(reinterpret_cast<const char*>(data), size), true));
    return 0;
}
