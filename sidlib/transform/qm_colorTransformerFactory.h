#pragma once

#include "qm_colorTransformer.h"
#include "qm_pixelLayout.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

// Makes the transformers of one pair of colour spaces, choosing the member
// that matches the source sample type.
class ColorTransformerFactory {
public:
    virtual ~ColorTransformerFactory() = default;

    // A new, unconfigured transformer, or null when the layouts' sample
    // types have no member.
    virtual std::unique_ptr<ColorTransformer> create(const PixelLayout& destination,
                                                     const PixelLayout& source) const {
        return createForSampleType(destination, source);
    }
    // Colour-space codes; -1 for the default factory.
    virtual int32_t destinationColorSpace() const = 0;
    virtual int32_t sourceColorSpace() const = 0;
    // Null unless the destination has 8-bit samples and the source 8-bit,
    // 16-bit or float samples.
    virtual std::unique_ptr<ColorTransformer>
    createForSampleType(const PixelLayout& destination, const PixelLayout& source) const = 0;
};

} // namespace Quillmark
