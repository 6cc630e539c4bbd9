// The generation-2 image opened on any bytes (memory model from the last
// byte) and decoded through a navigator into scene buffers: the whole image
// at its coarsest level, a small region at level 0 and the region directly
// below it (which carries on the first one's decode), and one magnified.
// Opening and decoding either throw one of the library's exceptions or
// succeed. Images whose coarsest level is larger than a few megapixels are
// only opened, so that runs stay fast.

#include "mg2_bytes_stream.h"
#include "mg2_image.h"
#include "navigator_decode.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"
#include "qm_mrsidNavigator.h"

#include <algorithm>
#include <memory>

namespace {

using namespace Quillmark;

constexpr int64_t kMaxScenePixels = int64_t{1} << 20;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerColorTransformers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t model = size > 0 ? data[size - 1] % 8 : 0;
    mg2struct::BytesStream stream(mg2struct::Bytes(data, data + size));
    std::unique_ptr<MG2Image> image;
    Dimensions smallest(0, 0);
    try {
        image = std::make_unique<MG2Image>(stream, model);
        smallest = image->dimensionsAtLevel(image->getNumLevels());
    } catch (const Exception&) {
        return 0;
    }
    if (int64_t{smallest.width()} * smallest.height() > kMaxScenePixels)
        return 0;
    PixelLayout layout = image->pixelLayout();
    layout.setSampleType(SampleType::uint8);
    layout.setBitsPerSample(8);
    try {
        MrSIDNavigator navigator(*image);
        pwfuzz::decodeRegion(navigator, layout, image->getNumLevels(), 0, 0,
                             std::max(smallest.width(), 1), std::max(smallest.height(), 1));
        const int32_t x = image->getWidth() / 3, y = image->getHeight() / 3;
        pwfuzz::decodeRegion(navigator, layout, 0, x, y, 40, 30);
        pwfuzz::decodeRegion(navigator, layout, 0, x, y + 30, 40, 30);
        pwfuzz::decodeRegion(navigator, layout, -1, image->getWidth() / 2, image->getHeight() / 2,
                             24, 20);
    } catch (const Exception&) {
    }
    return 0;
}
