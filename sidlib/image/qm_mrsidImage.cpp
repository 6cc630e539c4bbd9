/*
 * Shared behaviour of the image base class. initFromMetadata fills the protected georeference,
 * layout, dynamic-range, lookup-table and default-pixel fields from metadata in a fixed order, and
 * getPixelProps and dump report them back. The order matters: readLookupTableFromMetadata and
 * readDefaultPixelFromMetadata read the sample type and colour space that readSampleType and
 * readColorSpace have just stored in pixelLayout_. The anonymous helpers read numbers from
 * metadata records and turn a band count into a colour space code.
 */
#include "qm_mrsidImage.h"

#include "qm_exception.h"
#include "qm_imageMetadata.h"
#include "qm_levelArithmetic.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataHandle.h"

#include <algorithm>
#include <cstring>
#include <locale>
#include <sstream>

namespace Quillmark {

namespace {

// Shared by the band-count fallback and the data-type check, so both failures carry one message;
// noreturn lets colorSpaceOfBands end its switch without a return.
[[noreturn]] void refuseColorSpace() {
    throw Exception(lookupMessage(Message::unknownColorSpace));
}

// The first value of the key's record as a double.
double firstNumber(const MetadataHandle& metadata, const char* key) {
    return metadata.getRecord(key).firstValue().asDouble();
}

// Value k of the key's record as a double; a missing value reads as one of
// the wrong type.
double numberAt(const MetadataHandle& metadata, const char* key, int64_t k) {
    const MetadataValue* value = flatRecordValue(metadata.getRecord(key), k);
    return value ? value->asDouble() : MetadataValue().asDouble();
}

// Called only when the metadata names no colour scheme: 1, 3 and 4 bands give grayscale, RGB and
// CMYK, while for example 2 or 5 bands throw.
int32_t colorSpaceOfBands(int32_t bands) {
    switch (bands) {
    case 1:
        return ColorSpace::grayscale;
    case 3:
        return ColorSpace::rgb;
    case 4:
        return ColorSpace::cmyk;
    default:
        refuseColorSpace();
    }
}

} // namespace

MrSIDImage::~MrSIDImage() = default;

PixelValue MrSIDImage::getPixelProps() const {
    PixelValue value(pixelLayout_);
    // Window and level are applied together or not at all, so a pixel without both keeps the unset
    // window and level of its constructor.
    if (dynamicRangeWindow_ && dynamicRangeLevel_) {
        value.setWindow(saturatingFloat(*dynamicRangeWindow_));
        value.setLevel(saturatingFloat(*dynamicRangeLevel_));
    }
    // At most the pixel's own byte count is copied, so a recorded default of another size cannot
    // overrun it; a shorter one leaves the remaining samples at the zeros set by the constructor.
    if (!defaultPixelSamples_.empty() && value.hasSamples())
        std::memcpy(value.samples(), defaultPixelSamples_.data(),
                    std::min(value.sampleBytes(), defaultPixelSamples_.size()));
    return value;
}

void MrSIDImage::dump(std::ostream& out) const {
    std::ostringstream text;
    // The classic locale prints the numbers without locale-dependent grouping or decimal
    // separators.
    text.imbue(std::locale::classic());
    text << "  Image width: " << getWidth() << '\n';
    text << "  Image height: " << getHeight() << '\n';
    text << "  Samples-per-pixel: " << getNumBands() << '\n';
    text << "  Number of levels: " << getNumLevels() << '\n';
    text << "  X UL: " << xOrigin_ << '\n';
    text << "  Y UL: " << yOrigin_ << '\n';
    text << "  X res: " << xResolution_ << '\n';
    text << "  Y res: " << yResolution_ << '\n';
    const std::array<uint8_t, 3> version = getVersion();
    // Only the low seven bits of each version byte are printed; the & promotes each byte to int,
    // so it prints as a number rather than a character.
    text << "  File version: " << (version[0] & 0x7F) << '.' << (version[1] & 0x7F) << '.'
         << (version[2] & 0x7F) << '\n';
    text << "Metadata Keys:" << '\n';
    // The header text reaches out before the metadata dumps itself, so the metadata lines follow
    // "Metadata Keys:".
    out << text.str();
    getMetadata().dump(out);
}

void MrSIDImage::initFromMetadata() {
    // The qualified call runs this class's initDither even when a derived class overrides it.
    MrSIDImage::initDither();
    // Without a georeference the Y origin becomes the last row index, for example 499 for a
    // 500-row image, while the X origin stays 0 and both resolutions stay 1.
    if (!readGeoreferenceFromMetadata())
        yOrigin_ = double(getHeight()) - 1;
    readSampleType();
    readColorSpace();
    readLookupTableFromMetadata();
    readDefaultPixelFromMetadata();
}

void MrSIDImage::initDither() {
    dither_ = !getMetadata().hasKey(ImageKey::noDither);
}

Dimensions MrSIDImage::dimensionsAtLevel(int32_t level) const {
    // The qualified name selects the namespace's free function rather than recursing into this
    // member; it gets the full-size dimensions to scale.
    return Quillmark::dimensionsAtLevel(Dimensions(getWidth(), getHeight()), level);
}

bool MrSIDImage::readGeoreferenceFromMetadata() {
    const MetadataHandle& metadata = getMetadata();
    // All three keys are checked before anything is read, so a partial georeference changes no
    // field.
    if (!metadata.hasKey(ImageKey::xyOrigin) || !metadata.hasKey(ImageKey::xResolution) ||
        !metadata.hasKey(ImageKey::yResolution))
        return false;
    // XY_ORIGIN holds both coordinates in one record: element 0 is X and element 1 is Y.
    const double x = numberAt(metadata, ImageKey::xyOrigin, 0);
    const double y = numberAt(metadata, ImageKey::xyOrigin, 1);
    const double xResolution = firstNumber(metadata, ImageKey::xResolution);
    const double yResolution = firstNumber(metadata, ImageKey::yResolution);
    // Rotations need both keys; with only one present, both keep their previous values.
    if (metadata.hasKey(ImageKey::xRotation) && metadata.hasKey(ImageKey::yRotation)) {
        xRotation_ = firstNumber(metadata, ImageKey::xRotation);
        yRotation_ = firstNumber(metadata, ImageKey::yRotation);
    }
    xOrigin_ = x;
    yOrigin_ = y;
    xResolution_ = xResolution;
    yResolution_ = yResolution;
    hasGeoreference_ = true;
    return true;
}

// Sample type from "IMAGE::DATA_TYPE", the window and level when both are
// present, and the bits by the rule that the region decoders share.
void MrSIDImage::readSampleType() {
    const MetadataHandle& metadata = getMetadata();
    int32_t sampleType = SampleType::uint8;
    if (metadata.hasKey(ImageKey::dataType)) {
        // These metadata codes are not the SampleType values: 0 keeps uint8, 1 gives float32 and 2
        // gives uint16, while for example 3 or 1.5 throws.
        const double code = firstNumber(metadata, ImageKey::dataType);
        if (code == 1)
            sampleType = SampleType::float32;
        else if (code == 2)
            sampleType = SampleType::uint16;
        else if (code != 0)
            refuseColorSpace();
    }
    std::optional<int32_t> declaredBits;
    // Declared bits are ignored for float samples; otherwise the first value is read as an
    // unsigned 16-bit number.
    if (sampleType != SampleType::float32 && metadata.hasKey(ImageKey::bitsPerSample))
        declaredBits = metadata.getRecord(ImageKey::bitsPerSample).firstValue().asUInt16();
    if (metadata.hasKey(ImageKey::dynamicRangeWindow) &&
        metadata.hasKey(ImageKey::dynamicRangeLevel)) {
        dynamicRangeWindow_ = firstNumber(metadata, ImageKey::dynamicRangeWindow);
        dynamicRangeLevel_ = firstNumber(metadata, ImageKey::dynamicRangeLevel);
    }
    pixelLayout_.setSampleType(sampleType);
    // The bits come last because imageSampleBits takes the window read just above as an input.
    pixelLayout_.setBitsPerSample(imageSampleBits(sampleType, declaredBits, dynamicRangeWindow_));
}

void MrSIDImage::readColorSpace() {
    const MetadataHandle& metadata = getMetadata();
    const int32_t bands = getNumBands();
    // An explicit colour-scheme code wins over the band count and is saturated to int32, so only
    // an image without one can throw for its band count.
    const int32_t code = metadata.hasKey(ImageKey::colorScheme)
                             ? saturatingInt32(firstNumber(metadata, ImageKey::colorScheme))
                             : colorSpaceOfBands(bands);
    pixelLayout_.setColorSpace(code);
    // This comes after setColorSpace, which may raise the count or reset it for grayscale; the
    // order keeps the image's own count, so four bands stay four under RGB.
    pixelLayout_.setBandCount(bands);
}

void MrSIDImage::readLookupTableFromMetadata() {
    const MetadataHandle& metadata = getMetadata();
    // This needs the colour space and sample type that the earlier steps of initFromMetadata have
    // stored.
    if (metadata.hasKey(ImageKey::inputLut))
        colorLookupTable_ = lookupTableFromRecord(metadata.getRecord(ImageKey::inputLut),
                                                  pixelLayout_.colorSpace(), sampleType());
}

void MrSIDImage::readDefaultPixelFromMetadata() {
    const MetadataHandle& metadata = getMetadata();
    const char* key = nullptr;
    // DEFAULT_DATA_VALUE wins, and NO_DATA_VALUE is a fallback only for uint8 images, so a uint16
    // image with only a no-data value gets no default pixel.
    if (metadata.hasKey(ImageKey::defaultDataValue))
        key = ImageKey::defaultDataValue;
    else if (sampleType() == SampleType::uint8 && metadata.hasKey(ImageKey::noDataValue))
        key = ImageKey::noDataValue;
    // An empty vector means no default pixel, which getPixelProps checks before copying.
    defaultPixelSamples_ =
        key ? pixelFromRecord(metadata.getRecord(key), getNumBands(), sampleType())
            : std::vector<uint8_t>();
}

} // namespace Quillmark
