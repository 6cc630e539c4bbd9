// The generation-2 image opened on any bytes (memory model from the last
// byte) and decoded through a navigator into scene buffers as readers decode
// it, whatever size its header claims: opening and decoding either throw one
// of the library's exceptions or succeed, within the fuzzer's memory and
// time limits.

#include "mg2_bytes_stream.h"
#include "mg2_image.h"
#include "navigator_decode.h"

#include "qm_colorTransformerRegistry.h"
#include "qm_exception.h"

#include <memory>

using namespace Quillmark;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    registerColorTransformers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int32_t model = size > 0 ? data[size - 1] % 8 : 0;
    mg2struct::BytesStream stream(mg2struct::Bytes(data, data + size));
    std::unique_ptr<MG2Image> image;
    try {
        image = std::make_unique<MG2Image>(stream, model);
    } catch (const Exception&) {
        return 0;
    }
    PixelLayout layout = image->pixelLayout();
    layout.setSampleType(SampleType::uint8);
    layout.setBitsPerSample(8);
    pwfuzz::decodeAsReaders(*image, layout);
    return 0;
}
