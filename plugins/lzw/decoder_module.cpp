// Entry points of pxlzwdec80: the LZW decoders of pxlzwcod80 alone.
#include "lzw_decoder.h"
#include "lzw_format.h"
#include "px_module_exports.h"
#include "px_no_throw.h"

const char* moduleIdentify(int index) {
    switch (index) {
    case 0:
        return kPxCodecServiceKind;
    case 1:
        return "PX Image Decoder";
    default:
        return nullptr;
    }
}

PxCodecInterface* newPxCodecInterface(int kind, unsigned variant) {
    using namespace pxlzw;
    // Only decoders (kind 1) are made here: any other kind gives null, as does a variant past the
    // table's end.
    if (variant >= kLzwVariantCount || kind != 1)
        return nullptr;
    return pxNewOrNull<LzwDecoder>(variant);
}
