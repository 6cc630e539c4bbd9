// The imaging library opening a file by its content (TIFF through libtiff,
// PNG, JPEG, BMP, and whatever the modules in the plug-in folder claim: LZW
// TIFF through the codec module, MrSID through the reader module) and
// reading its pixels in bands, as the program does: at full size the bands
// at the bottom, the middle and the top, then on from the top while the
// decoded bytes stay small; the same at an eighth of the width (its rows
// counted at what they take from the source). Rows too wide to decode
// quickly are not read.

#include "px80.h"
#include "px_attributes.h"
#include "scratch_folder.h"

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

// Decoded bytes one input may produce; enough for every seed many times
// over, small enough that a run stays fast.
constexpr uint64_t kMaxDecodedBytes = uint64_t{2} << 20;
// A band costs a module a whole row of its tiles (128 rows): wider rows
// than this many bytes are not read here, as their rows of tiles take
// seconds to decode under the fuzzer's instrumentation.
constexpr uint64_t kMaxTileRowBytes = uint64_t{512} << 10;
constexpr int32_t kBandRows = 16;

const pwfuzz::ScratchFolder& scratch() {
    static const pwfuzz::ScratchFolder folder;
    return folder;
}

// Rows read at the offsets a preview and a conversion start from, then on
// from the top while the rows read stay within `decoded` bytes; the read
// stops at the first failure, as the program's does. Each row takes
// `sourceWidths` times its bytes from the source.
void readPixels(PxfRep& rep, uint64_t decoded, uint64_t sourceWidths) {
    const PxFormat& format = rep.format();
    const uint64_t rowBytes = format.rowBytes();
    const int32_t height = format.size.height;
    if (rowBytes == 0 || height <= 0)
        std::abort(); // an opened image always has pixels
    if (rowBytes > decoded || rowBytes * sourceWidths > kMaxTileRowBytes / kPxTileSide)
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
    pxEnter(0x800000, 0, 1);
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
    for (int id : {ImageWidth, ImageLength, BitsPerSample, SamplesPerPixel, ExtraSamples,
                   Compression, Orientation, TileWidth, TileLength, TransparencyIndex}) {
        PxAttributeValue slot{};
        file.getAttribute(id, &slot);
    }
    const Pxf filter = file.getFilter(pxSizeFull);
    if (!filter)
        return 0;
    readPixels(*filter.rep(), kMaxDecodedBytes, 1);
    // A row of the eighth takes up to 64 times its bytes from the source.
    const Pxf eighth = newPxfScale(filter, 0.125, 0.125, Pxf::QualityNearest);
    if (eighth)
        readPixels(*eighth.rep(), kMaxDecodedBytes / 64, 8);
    return 0;
}
