/*
 * Implements the analyzer for the Correlation pseudo-format. identify only compares the requested
 * format name and never touches the stream. Both createReader and createWriter return a new
 * CorrelationFile on the given stream. The other getters return fixed strings, and getAttribute
 * fills the caller's list with the name of every source slot.
 */
#include "correlation_analyzer.h"

#include "correlation_file.h"
#include "correlation_protocol.h"
#include "correlation_sources.h"
#include "correlation_texts.h"
#include "px_no_throw.h"

#include <cstring>

namespace correlation {

namespace {

constexpr const char* kFormatName = "Correlation";
// A list holding only the terminating null, so the format claims no file extensions.
constexpr const char* const kNoExtensions[] = {nullptr};

} // namespace

int CorrelationAnalyzer::identify(PxStream*, const char* formatName) {
    // Answers 2 on an exact name match and 0 otherwise, including for a null name.
    return formatName && std::strcmp(formatName, kFormatName) == 0 ? 2 : 0;
}

PxFileReader* CorrelationAnalyzer::createReader(PxStream* stream) {
    // Gives null when allocation fails, because pxNewOrNull swallows the exception.
    return pxNewOrNull<CorrelationFile>(stream);
}

PxFileReader* CorrelationAnalyzer::createWriter(PxStream* stream) {
    // Writing uses the same class, since CorrelationFile handles both directions through its
    // attributes.
    return createReader(stream);
}

const char* CorrelationAnalyzer::formatName() {
    return kFormatName;
}

const char* CorrelationAnalyzer::vendorName() {
    return "Halvorsk";
}

const char* CorrelationAnalyzer::description() {
    return "Image Correlation";
}

const char* const* CorrelationAnalyzer::extensions() {
    return kNoExtensions;
}

const char* CorrelationAnalyzer::legalNotice() {
    return "Georeferencing services for raster images.";
}

int CorrelationAnalyzer::getAttribute(int id, void* value) {
    return pxNoThrow(
        [&] {
            const auto* slot = static_cast<const PxAttributeValue*>(value);
            // The slot's pointer must be the caller's CorrelationNameList; names are appended to
            // it without clearing it first.
            if (id != CorrelationSourceList || !slot || !slot->pointer)
                return 0;
            auto& names = *static_cast<CorrelationNameList*>(const_cast<void*>(slot->pointer));
            // Every slot's name is appended, whether or not the slot has an implementation.
            for (const SourceSlot& source : correlationSources())
                names.push_back(correlationText(source.nameId));
            return 1;
        },
        0);
}

} // namespace correlation
