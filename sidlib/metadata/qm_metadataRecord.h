#pragma once

#include "qm_dimensions.h"
#include "qm_metadataValue.h"
#include "qm_typedStreamIO.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Quillmark {

// Record shapes.
namespace MetadataShape {
inline constexpr int32_t single = 1;
inline constexpr int32_t array = 2;
inline constexpr int32_t table = 3;
} // namespace MetadataShape

// Throws InvalidArgumentException unless width and height fit the shape: a
// single value is 1 by 1, an array wider than 1 and 1 high, a table wider
// and higher than 1.
void checkDimensionality(int32_t shape, int32_t width, int32_t height);

// One named metadata item: a key, a shape and height rows of width values.
// Serialised as the rows (a count, then each row's count and values), the
// key, the shape in one byte and the dimensions.
class MetadataRecord : public StreamWritable, public StreamReadable {
public:
    using Row = std::vector<MetadataValue>;

    // The empty record: no key, single-value shape, 0 by 0, no rows.
    MetadataRecord() = default;
    // Checks the shape first, then makes height rows of width none values.
    MetadataRecord(const std::string& key, int32_t shape, int32_t width, int32_t height);
    // A table one value wide: height rows of one none value. This is how a
    // classical entry of dimensions {1, N} (a one-band lookup table) is kept,
    // which the shaped constructor refuses.
    static MetadataRecord column(const std::string& key, int32_t height);
    MetadataRecord(const MetadataRecord&) = default;
    MetadataRecord(MetadataRecord&&) = default;
    MetadataRecord& operator=(const MetadataRecord&) = default;
    MetadataRecord& operator=(MetadataRecord&&) = default;
    virtual ~MetadataRecord() = default;

    const std::string& key() const { return key_; }
    int32_t shape() const { return shape_; }
    const Dimensions& dimensions() const { return dimensions_; }
    size_t rowCount() const { return rows_.size(); }
    // The row, or an empty row for an index outside the record.
    const Row& values(size_t row) const;
    // The first value of the first row, or a none value when there is none.
    const MetadataValue& firstValue() const;
    // Replaces one cell; throws InvalidArgumentException outside the record.
    void setValue(size_t row, size_t column, const MetadataValue& value);
    void setValue(size_t row, size_t column, MetadataValue&& value);

    void write(std::ostream& out, int32_t byteOrder) const override;
    // Reads a whole record; rows grow as their values arrive, so stated
    // counts beyond the stream's end throw IOException without allocating
    // them. The record is unchanged when reading fails.
    void read(std::istream& in, int32_t byteOrder) override;

    bool operator==(const MetadataRecord& other) const {
        return rows_ == other.rows_ && key_ == other.key_ && shape_ == other.shape_ &&
               dimensions_ == other.dimensions_;
    }

private:
    std::vector<Row> rows_;
    std::string key_;
    int32_t shape_ = MetadataShape::single;
    Dimensions dimensions_;
};

} // namespace Quillmark
