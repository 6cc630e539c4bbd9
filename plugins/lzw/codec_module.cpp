// Entry points of pxlzwcod80: LZW decoders and encoders.
#include "lzw_decoder.h"
#include "lzw_encoder.h"
#include "lzw_format.h"
#include "px_module_exports.h"
#include "px_no_throw.h"

const char* moduleIdentify(int index) {
    switch (index) {
    case 0:
        return kPxCodecServiceKind;
    case 1:
        return "PX Image Codec";
    default:
        return nullptr;
    }
}

PxCodecInterface* newPxCodecInterface(int kind, unsigned variant) {
    using namespace pxlzw;
    // A variant index past the end of kLzwVariants yields no codec, whatever the kind.
    if (variant >= kLzwVariantCount)
        return nullptr;
    // Kind 1 asks for a decoder; any other kind is taken as a request for an encoder.
    if (kind == 1)
        return pxNewOrNull<LzwDecoder>(variant);
    // Variants without an encoder give null rather than a codec.
    if (!kLzwVariants[variant].hasEncoder)
        return nullptr;
    return pxNewOrNull<LzwEncoder>(variant);
}
