/*
 * Builds, checks, edits and serialises metadata records. The shaped constructor validates width
 * and height through checkDimensionality before any row is allocated, while column skips that
 * check to allow a one-wide table. Reading decodes into a local record and moves it into place
 * only after every part has been read. Write emits the fields in the same order read consumes
 * them: rows, key, shape byte, dimensions.
 */
#include "qm_metadataRecord.h"

#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_metadataText.h"

namespace Quillmark {

namespace {

constexpr MessageCode badSingleShape = 0x1000192;
constexpr MessageCode badArrayShape = 0x1000193;
constexpr MessageCode badTableShape = 0x1000194;
constexpr MessageCode unknownShape = 0x1000195;
constexpr MessageCode invalidIndex = 0x1000159;

} // namespace

// Collects at most one failure code and throws after the switch; for example an array of width 1
// and height 1 fails, because an array's width must exceed 1.
void checkDimensionality(int32_t shape, int32_t width, int32_t height) {
    MessageCode failure = 0;
    switch (shape) {
    case MetadataShape::single:
        if (width != 1 || height != 1)
            failure = badSingleShape;
        break;
    case MetadataShape::array:
        if (width <= 1 || height != 1)
            failure = badArrayShape;
        break;
    case MetadataShape::table:
        if (width <= 1 || height <= 1)
            failure = badTableShape;
        break;
    default:
        failure = unknownShape;
    }
    if (failure)
        throw InvalidArgumentException(lookupMessage(failure));
}

MetadataRecord::MetadataRecord(const std::string& key, int32_t shape, int32_t width, int32_t height)
    : key_(key), shape_(shape) {
    // Runs before any row is allocated, so a bad shape throws without allocating height rows.
    checkDimensionality(shape, width, height);
    dimensions_ = Dimensions(width, height);
    // Each row made in place: a large one is never held twice.
    rows_.resize(size_t(height));
    for (Row& row : rows_)
        row.resize(size_t(width));
}

MetadataRecord MetadataRecord::column(const std::string& key, int32_t height) {
    MetadataRecord record;
    record.key_ = key;
    record.shape_ = MetadataShape::table;
    record.dimensions_ = Dimensions(1, height);
    record.rows_.assign(size_t(height), Row(1));
    return record;
}

const MetadataRecord::Row& MetadataRecord::values(size_t row) const {
    // A static empty row lets callers take a reference even for an out-of-range index, such as
    // values(0) on the default record.
    static const Row noRow;
    return row < rows_.size() ? rows_[row] : noRow;
}

const MetadataValue& MetadataRecord::firstValue() const {
    static const MetadataValue noValue;
    const Row& first = values(0);
    return first.empty() ? noValue : first.front();
}

void MetadataRecord::setValue(size_t row, size_t column, const MetadataValue& value) {
    // Copies once and forwards to the move overload, so the bounds check lives in one place.
    setValue(row, column, MetadataValue(value));
}

void MetadataRecord::setValue(size_t row, size_t column, MetadataValue&& value) {
    if (row >= rows_.size() || column >= rows_[row].size())
        throw InvalidArgumentException(lookupMessage(invalidIndex));
    rows_[row][column] = std::move(value);
}

void MetadataRecord::write(std::ostream& out, int32_t byteOrder) const {
    putUInt32(out, uint32_t(rows_.size()), byteOrder);
    for (const Row& row : rows_) {
        putUInt32(out, uint32_t(row.size()), byteOrder);
        for (const MetadataValue& value : row)
            value.write(out, byteOrder);
    }
    writeMetadataText(out, key_);
    putUInt8(out, uint8_t(shape_), byteOrder);
    dimensions_.write(out, byteOrder);
}

void MetadataRecord::read(std::istream& in, int32_t byteOrder) {
    MetadataRecord record;
    uint32_t rowCount = 0;
    getUInt32(in, rowCount, byteOrder);
    for (uint32_t r = 0; r < rowCount; ++r) {
        uint32_t valueCount = 0;
        getUInt32(in, valueCount, byteOrder);
        Row& row = record.rows_.emplace_back();
        for (uint32_t v = 0; v < valueCount; ++v)
            row.emplace_back().read(in, byteOrder);
    }
    record.key_ = readMetadataText(in);
    uint8_t shape = 0;
    getUInt8(in, shape, byteOrder);
    // The byte is reinterpreted as signed before widening, so a stored byte above 127 becomes a
    // negative shape.
    record.shape_ = int8_t(shape);
    record.dimensions_.read(in, byteOrder);
    *this = std::move(record);
}

} // namespace Quillmark
