#pragma once

#include "qm_colorLookupTable.h"
#include "qm_colorSpace.h"
#include "qm_metadataRecord.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Quillmark {

// Classical metadata keys from which the images take their properties.
namespace ImageKey {
inline constexpr const char* noDither = "IMAGE::NO_DITHER";
inline constexpr const char* xyOrigin = "IMAGE::XY_ORIGIN";
inline constexpr const char* xResolution = "IMAGE::X_RESOLUTION";
inline constexpr const char* yResolution = "IMAGE::Y_RESOLUTION";
inline constexpr const char* xRotation = "IMAGE::X_ROTATION";
inline constexpr const char* yRotation = "IMAGE::Y_ROTATION";
inline constexpr const char* dataType = "IMAGE::DATA_TYPE";
inline constexpr const char* bitsPerSample = "IMAGE::BITS_PER_SAMPLE";
inline constexpr const char* dynamicRangeWindow = "IMAGE::DYNAMIC_RANGE_WINDOW";
inline constexpr const char* dynamicRangeLevel = "IMAGE::DYNAMIC_RANGE_LEVEL";
inline constexpr const char* colorScheme = "IMAGE::COLOR_SCHEME";
inline constexpr const char* inputLut = "IMAGE::INPUT_LUT";
inline constexpr const char* defaultDataValue = "IMAGE::DEFAULT_DATA_VALUE";
inline constexpr const char* noDataValue = "IMAGE::NO_DATA_VALUE";
} // namespace ImageKey

// value truncated toward zero, saturated to the 32-bit range; NaN gives 0.
int32_t saturatingInt32(double value);
// value rounded to float, saturated to the finite float range.
float saturatingFloat(double value);

// The significant bits of trunc(window) - 1, the bits that samples of a
// dynamic-range window need: window 256 gives 8, window 1 (or less) 0, and
// windows beyond 2^32 give 32.
int32_t significantBitsOfWindow(double window);

// The bits per sample in which an image's samples are meant: the bits of
// the image's own layout, and so of its background pixel, and the bits of
// the layout in which each of its region decoders hands samples to a scene,
// so that decoded samples and the background go through the same window
// and bits. sampleType is the image's (not a decoder's output type).
//
// The bits the file declares (generation 2: "IMAGE::BITS_PER_SAMPLE";
// generation 3: the header's storage bits), which float samples do not
// take, values below 2 meaning 8; else the significant bits of the
// dynamic-range window when the image has one; else 8, whatever the sample
// type.
int32_t imageSampleBits(int32_t sampleType, std::optional<int32_t> declaredBits,
                        std::optional<double> window);

// Value k of a record whose value arrays are read as one run of rows of
// width values each (value k mod width of row k / width); null when the
// record does not hold it.
const MetadataValue* flatRecordValue(const MetadataRecord& record, int64_t k);

// The palette of an "IMAGE::INPUT_LUT" record: width samples per entry,
// height entries, stored band by band (sample s of entry e is flat value
// s x entries + e). Each entry takes as many samples as both the record and
// the colour space have. Values are read as unsigned 8-bit, unsigned 16-bit
// or float by the sample type; a value of another type throws "Bad cast in
// metadata.", a record holding fewer values than its dimensions say throws
// DataFormatException before anything is allocated.
ColorLookupTable lookupTableFromRecord(const MetadataRecord& record, const ColorSpace& colorSpace,
                                       int32_t sampleType);

// The first bands values of the record's first value array converted to the
// sample type (integers saturate) as one pixel of sample bytes; empty when
// the array holds fewer values than bands or the sample type is not unsigned
// 8-bit, unsigned 16-bit or float.
std::vector<uint8_t> pixelFromRecord(const MetadataRecord& record, int32_t bands,
                                     int32_t sampleType);

} // namespace Quillmark
