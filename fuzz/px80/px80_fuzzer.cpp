// The imaging library opening a file by its content (TIFF through libtiff,
// PNG, JPEG, BMP, and whatever the modules in the plug-in folder claim: LZW
// TIFF through the codec module, MrSID through the reader module) and
// reading its pixels in bands, as the program does: at full size the bands
// at the bottom, the middle and the top, then on from the top while the
// decoded bytes stay small; the same at an eighth of the width (its rows
// counted at what they take from the source). Rows of tiles too wide to
// decode quickly are not read.

#include "px80.h"
#include "px_attributes.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

// What one input may make the library decode: enough for every seed many
// times over, small enough that a run stays fast. A band of a tiled image
// costs a whole row of tiles, and a module's decode slowly under the
// fuzzer's instrumentation: less of those, and no rows wider than 4 KB.
struct ReadLimits {
    uint64_t decodedBytes; // rows read at most
    uint64_t rowBytes;     // the widest row read (source bytes)
};
constexpr ReadLimits kStripLimits{uint64_t{16} << 20, uint64_t{16} << 20};
constexpr ReadLimits kTileLimits{uint64_t{2} << 20, uint64_t{4} << 10};
constexpr int32_t kBandRows = 16;

const pwfuzz::ScratchFolder& scratch() {
    static const pwfuzz::ScratchFolder folder;
    return folder;
}

// Rows read at the offsets a preview and a conversion start from, then on
// from the top while the rows read stay within the limits; the read stops
// at the first failure, as the program's does. The rows are `scale` times
// smaller than the source's each way: each takes scale^2 times its bytes.
void readPixels(PxfRep& rep, const ReadLimits& limits, uint64_t scale) {
    const uint64_t decoded = limits.decodedBytes / (scale * scale);
    const PxFormat& format = rep.format();
    const uint64_t rowBytes = format.rowBytes();
    const int32_t height = format.size.height;
    if (rowBytes == 0 || height <= 0)
        std::abort(); // an opened image always has pixels
    if (rowBytes > decoded || rowBytes * scale > limits.rowBytes)
        return;
    const int32_t band =
        static_cast<int32_t>(std::clamp<uint64_t>(decoded / 4 / rowBytes, 1, kBandRows));
    std::vector<uint8_t> rows(rowBytes * static_cast<uint64_t>(band));
    const int32_t count = std::min(height, band);
    for (int32_t y : {height - count, (height - count) / 2, 0})
        if (!rep.readRows(y, count, rows.data()))
            return;
    uint64_t read = 0;
    for (int32_t y = band; y < height && read < decoded; y += band) {
        const int32_t rowsHere = std::min(band, height - y);
        if (!rep.readRows(y, rowsHere, rows.data()))
            return;
        read += rowBytes * static_cast<uint64_t>(rowsHere);
    }
}

} // namespace

#ifdef PW_FUZZ_SHARED_SANITIZER_RUNTIME
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "verify_asan_link_order=0";
}
#endif

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The plug-in folder beside the fuzzer: file services found there take
    // part, and the LZW decoder module when it is there. Each module is held
    // open for the whole run first: the library opens and closes modules as
    // it looks at them, and libFuzzer keeps the coverage counters of a
    // module that was once loaded.
    for (const char* name : {"pxlzwdec80.so", "pxsidrd80.so"})
        ::dlopen((pxModuleFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    // A budget of 64 MB, which the modules follow: a coded sub-block's
    // decode, whose work follows its area and planes, stays within the
    // fuzzer's memory and time limits.
    pxEnter(64 * 1024, 0, 1);
    pxRep->loadModule("pxlzwdec80.dll", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        scratch().put("image", std::string_view(reinterpret_cast<const char*>(data), size), true);
    PxFileDesc file(path.c_str(), nullptr, 0);
    if (!file.isValid())
        return 0;
    (void)file.formatName();
    (void)file.encodingName();
    bool tiled = false;
    for (int id : {ImageWidth, ImageLength, BitsPerSample, SamplesPerPixel, ExtraSamples,
                   Compression, Orientation, TileWidth, TileLength, TransparencyIndex}) {
        PxAttributeValue slot{};
        if (file.getAttribute(id, &slot) == 1 && id == TileWidth)
            tiled = slot.integer > 0;
    }
    const Pxf filter = file.getFilter(pxSizeFull);
    if (!filter)
        return 0;
    const ReadLimits& limits = tiled ? kTileLimits : kStripLimits;
    readPixels(*filter.rep(), limits, 1);
    const Pxf eighth = newPxfScale(filter, 0.125, 0.125, Pxf::QualityNearest);
    if (eighth)
        readPixels(*eighth.rep(), limits, 8);
    return 0;
}
