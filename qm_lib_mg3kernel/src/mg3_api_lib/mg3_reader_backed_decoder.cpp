/*
 * Answers the decoder's queries for size, levels, bands, sample size, georeference and reader
 * values by forwarding each one to the image reader that the subclass's propertiesReader returns.
 * The answers are therefore whatever that reader found when it was opened. Width and height are
 * the size the image presents, and the georeference values come straight from the reader's geo
 * record without conversion.
 */
#include "mg3_reader_backed_decoder.h"

#include "mg3_image_reader.h"

namespace Quillmark {

std::int32_t MG3ReaderBackedDecoder::getWidth() const {
    return propertiesReader().width();
}

std::int32_t MG3ReaderBackedDecoder::getHeight() const {
    return propertiesReader().height();
}

std::int32_t MG3ReaderBackedDecoder::getNumLevels() const {
    return propertiesReader().levelCount();
}

std::int32_t MG3ReaderBackedDecoder::getNumBands() const {
    return propertiesReader().bands();
}

std::uint32_t MG3ReaderBackedDecoder::getBytesPerSample() const {
    return propertiesReader().bytesPerSample();
}

bool MG3ReaderBackedDecoder::hasGeoreference() const {
    // The record counts as a georeference when it has a transform, a no-data pixel, a background
    // pixel or a tag; resolutions and extent alone do not count.
    const MG3GeoRecord& record = propertiesReader().geoRecord();
    return record.hasTransform || record.hasNoDataPixel || record.hasBackgroundPixel ||
           record.hasTag;
}

double MG3ReaderBackedDecoder::getXResolution() const {
    return propertiesReader().geoRecord().xResolution;
}

double MG3ReaderBackedDecoder::getYResolution() const {
    return propertiesReader().geoRecord().yResolution;
}

double MG3ReaderBackedDecoder::getXOrigin() const {
    return propertiesReader().geoRecord().xOrigin;
}

double MG3ReaderBackedDecoder::getYOrigin() const {
    return propertiesReader().geoRecord().yOrigin;
}

double MG3ReaderBackedDecoder::getXEnd() const {
    return propertiesReader().geoRecord().xEnd;
}

double MG3ReaderBackedDecoder::getYEnd() const {
    return propertiesReader().geoRecord().yEnd;
}

double MG3ReaderBackedDecoder::getReaderValue1() const {
    return propertiesReader().readerValue1();
}

double MG3ReaderBackedDecoder::getReaderValue2() const {
    return propertiesReader().readerValue2();
}

} // namespace Quillmark
