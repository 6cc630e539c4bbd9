#pragma once

#include "qm_colorLookupTable.h"
#include "qm_colorSpace.h"
#include "qm_dimensions.h"
#include "qm_pixelLayout.h"
#include "qm_pixelValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace Quillmark {

class MetadataHandle;
class MG2LevelStructure;
class RegionDecoder;

// The image of the decoding library, whatever its generation: what it tells
// about itself and the factory of the region decoders that decode it. A
// derived image fills the properties while it is constructed, from its
// header or through initFromMetadata; afterwards the image is not changed.
//
// Resolution levels: 0 is full size, level L > 0 halves each side L times
// rounding up, getNumLevels is the coarsest, negative levels magnify.
class MrSIDImage {
public:
    MrSIDImage() = default;
    MrSIDImage(const MrSIDImage&) = delete;
    MrSIDImage& operator=(const MrSIDImage&) = delete;
    virtual ~MrSIDImage();

    // Size in pixels at full resolution.
    virtual int32_t getWidth() const = 0;
    virtual int32_t getHeight() const = 0;
    virtual int32_t getNumBands() const = 0;
    // The index of the coarsest level.
    virtual int32_t getNumLevels() const = 0;
    // The image's layout with its default pixel (zero without one) and its
    // dynamic range when both window and level are known.
    virtual PixelValue getPixelProps() const;
    // The file's version bytes: major, minor, third.
    virtual std::array<uint8_t, 3> getVersion() const = 0;
    virtual const MetadataHandle& getMetadata() const = 0;
    // Size, levels, georeference, version and the metadata as text.
    virtual void dump(std::ostream& out) const;
    // The generation-2 level structure; null for other generations.
    virtual MG2LevelStructure* getMG2Levels() const { return nullptr; }
    // A new decoder for this image, or null when none can be set up. Every
    // decoder is destroyed before the image.
    virtual std::unique_ptr<RegionDecoder> createRegionDecoder() = 0;
    // Takes georeference, sample type and bits, dynamic range, colour space,
    // lookup table and default pixel from the "IMAGE::" metadata. Throws
    // Exception "The Color Space is unknown, ..." for an unusable data type
    // or a colour space that can neither be read nor told by the band count,
    // and the metadata getters' exceptions for values of the wrong type.
    virtual void initFromMetadata();
    // dither = the metadata has no "IMAGE::NO_DITHER".
    virtual void initDither();

    // Its bits are imageSampleBits of the image's samples. A region decoder
    // gives the layout in which it hands samples to a scene these same bits
    // (whatever its own sample type), so that decoded samples and the
    // background pixel of getPixelProps meet one window and one bit depth.
    const PixelLayout& pixelLayout() const { return pixelLayout_; }
    const ColorLookupTable& colorLookupTable() const { return colorLookupTable_; }
    ColorSpace colorSpace() const { return pixelLayout_.colorSpace(); }
    int32_t sampleType() const { return pixelLayout_.sampleType(); }
    // The generation-2 decoder adds its dither pattern.
    bool dither() const { return dither_; }

    // The six georeference values: each writes its value (also without a
    // georeference) and answers whether the image has one.
    bool hasGeoreference() const { return hasGeoreference_; }
    bool xResolution(double& value) const { return answer(xResolution_, value); }
    bool yResolution(double& value) const { return answer(yResolution_, value); }
    bool xOrigin(double& value) const { return answer(xOrigin_, value); }
    bool yOrigin(double& value) const { return answer(yOrigin_, value); }
    bool xRotation(double& value) const { return answer(xRotation_, value); }
    bool yRotation(double& value) const { return answer(yRotation_, value); }

    int32_t getNumResolutions() const { return getNumLevels() + 1; }
    // Width and height at a level. Throws GeometryException when a
    // magnified side does not fit in 32 bits.
    Dimensions dimensionsAtLevel(int32_t level) const;

protected:
    // The steps of initFromMetadata that the generations share.
    //
    // Georeference from "IMAGE::XY_ORIGIN", "IMAGE::X_RESOLUTION" and
    // "IMAGE::Y_RESOLUTION" (rotations too when both are present); false,
    // with nothing changed, when one of the three is missing.
    bool readGeoreferenceFromMetadata();
    // The lookup table of "IMAGE::INPUT_LUT" in the image's colour space and
    // sample type; nothing without the key.
    void readLookupTableFromMetadata();
    // The default pixel of "IMAGE::DEFAULT_DATA_VALUE", or for unsigned
    // 8-bit images of "IMAGE::NO_DATA_VALUE"; none when neither holds a
    // value per band.
    void readDefaultPixelFromMetadata();

    bool hasGeoreference_ = false;
    double xResolution_ = 1.0;
    double yResolution_ = 1.0;
    double xOrigin_ = 0;
    double yOrigin_ = 0;
    double xRotation_ = 0;
    double yRotation_ = 0;
    bool dither_ = true;
    ColorLookupTable colorLookupTable_;
    std::optional<double> dynamicRangeWindow_;
    std::optional<double> dynamicRangeLevel_;
    PixelLayout pixelLayout_;
    // One pixel in the layout's sample type, one sample per band; empty
    // when the image has no default pixel.
    std::vector<uint8_t> defaultPixelSamples_;

private:
    bool answer(double field, double& value) const {
        value = field;
        return hasGeoreference_;
    }
    void readSampleType();
    void readColorSpace();
};

} // namespace Quillmark
