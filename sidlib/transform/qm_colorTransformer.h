#pragma once

#include "qm_bufferView.h"
#include "qm_colorLookupTable.h"
#include "qm_colorPairHelper.h"
#include "qm_dimensions.h"
#include "qm_pixelLayout.h"

#include <cstdint>

namespace Quillmark {

// Converts a rectangle of pixels from a source buffer into a buffer of 8-bit
// samples in another layout: colour space, dynamic range (window and
// level), and optionally indexed pixels through lookup tables. The setters
// only store; transform() checks everything, throws before writing anything
// when something does not fit, and converts the overlap of the two sizes
// anchored at the top left. A transformer can transform again after its
// inputs change.
class ColorTransformer {
public:
    ColorTransformer() = default;
    ColorTransformer(const ColorTransformer&) = delete;
    ColorTransformer& operator=(const ColorTransformer&) = delete;
    virtual ~ColorTransformer();

    virtual void setDestination(uint8_t* buffer, const Dimensions& dimensions, int64_t rowStride,
                                const PixelLayout& layout);
    // A table with entries makes each destination pixel the index of the
    // entry nearest to the converted colour.
    virtual void setDestinationLookupTable(const ColorLookupTable& table);
    // The buffer holds samples of the member's source type; it is only read.
    virtual void setSource(const void* buffer, const Dimensions& dimensions, int64_t rowStride,
                           const PixelLayout& layout);
    // A table with entries makes each source pixel an index into it.
    virtual void setSourceLookupTable(const ColorLookupTable& table);
    virtual void setSourceWindow(float window);
    virtual void setSourceLevel(float level);
    virtual void setDestinationWindow(float window);
    virtual void setDestinationLevel(float level);

    // Throws NullPointerException without both buffers,
    // InvalidArgumentException for tables that do not fit, and Exception for
    // sample widths, band maps or colour spaces that do not fit.
    virtual void transform() = 0;

protected:
    // The checks that come before the pair's set-up.
    void checkBuffersAndTables() const;
    // The layouts the pair is set up with: a set table's, else the view's.
    const PixelLayout& destinationSetUpLayout() const;
    const PixelLayout& sourceSetUpLayout() const;

    BufferView source_;
    ColorLookupTable sourceTable_;
    BufferView destination_;
    ColorLookupTable destinationTable_;
    WindowAndLevel settings_;
};

} // namespace Quillmark
