/*
 * Serves the "Image File" source by forwarding every call to the reader for the image's format
 * name. RLC, QD4 and QDS go to the trailer reader, TIFF to the TIFF tag reader, and GeoSPOT to the
 * GeoSPOT reader. The readers are file-scope objects built once and shared by all calls. For a
 * format with no reader, every answer is false except entryNames and targetFile.
 */
#include "image_file_source.h"

#include "correlation_file.h"
#include "geospot_source.h"
#include "tiff_tag_source.h"
#include "trailer_source.h"

#include <array>

namespace correlation {

namespace {

struct ImageFileFormat {
    const char* formatName;
    const CorrelationSource* reader;
};

const TrailerSource kTrailerSource;
const TiffTagSource kTiffTagSource;
const GeoSpotSource kGeoSpotSource;

// The formats whose files carry a georeference of their own, with the
// reader of each.
const std::array<ImageFileFormat, 5> kImageFileFormats{{
    {"RLC", &kTrailerSource},
    {"QD4", &kTrailerSource},
    {"QDS", &kTrailerSource},
    {"TIFF", &kTiffTagSource},
    {"GeoSPOT", &kGeoSpotSource},
}};

// Names must match exactly, so "tiff" or "JFIF" find no reader and give null.
const CorrelationSource* readerFor(const CorrelationFile& file) {
    for (const ImageFileFormat& format : kImageFileFormats) {
        if (file.formatName() == format.formatName)
            return format.reader;
    }
    return nullptr;
}

} // namespace

bool ImageFileSource::isPresent(CorrelationFile& file) const {
    const CorrelationSource* reader = readerFor(file);
    return reader && reader->isPresent(file);
}

bool ImageFileSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const CorrelationSource* reader = readerFor(file);
    return reader && reader->read(file, record);
}

bool ImageFileSource::entryNames(CorrelationFile& file, CorrelationNameList& names) const {
    const CorrelationSource* reader = readerFor(file);
    // Without a reader the base class's entryNames answers.
    return reader ? reader->entryNames(file, names) : CorrelationSource::entryNames(file, names);
}

bool ImageFileSource::targetFile(const CorrelationFile& file, std::string& path) const {
    // The target is the image path for every format, even one without a reader, and the answer is
    // always true.
    path = file.imagePath();
    return true;
}

bool ImageFileSource::canWrite(const CorrelationFile& file) const {
    const CorrelationSource* reader = readerFor(file);
    return reader && reader->canWrite(file);
}

bool ImageFileSource::write(CorrelationFile& file, const CorrelationRecord& record) const {
    const CorrelationSource* reader = readerFor(file);
    return reader && reader->write(file, record);
}

bool ImageFileSource::limitsWrite(const CorrelationFile& file, const CorrelationRecord&) const {
    // The record is not looked at: a format whose reader can write is never reported as limited
    // here.
    return !canWrite(file);
}

} // namespace correlation
