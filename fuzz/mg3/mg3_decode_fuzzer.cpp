// The generation-3 image opened on any bytes through a file stream, as the
// MrSID reader opens a file, and decoded through a navigator into scene
// buffers: the whole image at its coarsest level, a small region at level 0
// and one magnified. Opening and decoding either throw one of the library's
// exceptions or succeed. Images whose coarsest level is larger than a few
// megapixels are only opened, so that runs stay fast.

#include "mg3_image.h"
#include "scratch_folder.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_fileStream.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

using namespace Quillmark;

constexpr int64_t kMaxScenePixels = int64_t{1} << 20;

void decode(MrSIDNavigator& navigator, const PixelLayout& layout, int32_t level, int32_t x,
            int32_t y, int32_t width, int32_t height) {
    try {
        navigator.setLevel(level);
        navigator.resize(width, height, Anchor::topLeft);
        navigator.moveTo(x, y, Anchor::topLeft);
        SceneBuffer scene(layout);
        scene.setRowsPerStrip(std::max<int32_t>(height / 3, 1));
        navigator.decode(scene);
    } catch (const Exception&) {
    }
}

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
        decode(navigator, layout, coarsest, 0, 0, std::max(smallest.width(), 1),
               std::max(smallest.height(), 1));
        decode(navigator, layout, 0, image->getWidth() / 3, image->getHeight() / 3, 40, 30);
        decode(navigator, layout, -1, image->getWidth() / 2, image->getHeight() / 2, 24, 20);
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
