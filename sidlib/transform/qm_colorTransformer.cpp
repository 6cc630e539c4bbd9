/*
 * Holds the state and checks shared by every colour transformer. The setters only store the
 * destination and source views, their lookup tables and the window and level settings. Nothing is
 * validated until a member's transform() calls checkBuffersAndTables(). The set-up layout
 * accessors then give the pair a set table's layout in place of the view's, because the pair
 * converts the table's entries rather than the raw indices.
 */
#include "qm_colorTransformer.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"

namespace Quillmark {

namespace {

// Index pixels: one band of an integer type in the table's colour space.
bool fitsTable(const PixelLayout& layout, const ColorLookupTable& table) {
    // Float samples cannot serve as indices and are refused. A two-band uint8 view also fails,
    // even in the table's colour space.
    const int32_t type = layout.sampleType();
    const bool integer =
        type == SampleType::uint8 || type == SampleType::uint16 || type == SampleType::int32;
    return integer && layout.bandCount() == 1 && layout.colorSpace() == table.layout().colorSpace();
}

// Destination indices are written as one 8-bit sample.
constexpr int32_t maximumDestinationEntries = 256;

} // namespace

ColorTransformer::~ColorTransformer() = default;

void ColorTransformer::setDestination(uint8_t* buffer, const Dimensions& dimensions,
                                      int64_t rowStride, const PixelLayout& layout) {
    // Only the pointer is kept, so the buffer has to outlive the next transform().
    destination_ = {buffer, dimensions, rowStride, layout};
}

void ColorTransformer::setDestinationLookupTable(const ColorLookupTable& table) {
    destinationTable_ = table;
}

void ColorTransformer::setSource(const void* buffer, const Dimensions& dimensions,
                                 int64_t rowStride, const PixelLayout& layout) {
    // The view type is shared with writable buffers; sources are only read.
    source_ = {static_cast<uint8_t*>(const_cast<void*>(buffer)), dimensions, rowStride, layout};
}

void ColorTransformer::setSourceLookupTable(const ColorLookupTable& table) {
    sourceTable_ = table;
}

void ColorTransformer::setSourceWindow(float window) {
    settings_.sourceWindow = window;
}

void ColorTransformer::setSourceLevel(float level) {
    settings_.sourceLevel = level;
}

void ColorTransformer::setDestinationWindow(float window) {
    settings_.destinationWindow = window;
}

void ColorTransformer::setDestinationLevel(float level) {
    settings_.destinationLevel = level;
}

void ColorTransformer::checkBuffersAndTables() const {
    // The buffers are checked before the tables, so a missing buffer is reported as
    // NullPointerException even when a table does not fit as well.
    if (!destination_.buffer || !source_.buffer)
        throw NullPointerException();
    // A table without entries turns indexing off, so the view passes whatever its layout is.
    const bool sourceFits = !sourceTable_.hasEntries() || fitsTable(source_.layout, sourceTable_);
    const bool destinationFits = !destinationTable_.hasEntries() ||
                                 (fitsTable(destination_.layout, destinationTable_) &&
                                  destinationTable_.entryCount() <= maximumDestinationEntries);
    if (!sourceFits || !destinationFits)
        throw InvalidArgumentException(lookupMessage(Message::rasterTypeIncompatibleWithTable));
}

const PixelLayout& ColorTransformer::destinationSetUpLayout() const {
    return destinationTable_.hasEntries() ? destinationTable_.layout() : destination_.layout;
}

const PixelLayout& ColorTransformer::sourceSetUpLayout() const {
    return sourceTable_.hasEntries() ? sourceTable_.layout() : source_.layout;
}

} // namespace Quillmark
