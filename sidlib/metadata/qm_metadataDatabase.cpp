/*
 * Turns a ClassicalTagTable into MetadataRecords keyed by entry name and keeps them in a std::map,
 * which find and dump read in key order. Each entry's dimensions pick a record shape, and the
 * entry's elements are copied into the cells row by row. The elements are read as scalars of the
 * entry's type or as texts.
 */
#include "qm_metadataDatabase.h"

#include "qm_exception.h"
#include "qm_metadataDump.h"

#include <cstring>
#include <iostream>

namespace Quillmark {

namespace {

bool isStartOrEnd(const char* name) {
    return std::strcmp(name, "IMAGE::SOM") == 0 || std::strcmp(name, "IMAGE::EOM") == 0;
}

template <typename T> MetadataValue scalarAt(const void* values, int32_t index) {
    T value;
    // memcpy reads the element's bytes as a T without casting the storage pointer. Index times
    // sizeof(T) gives the byte offset.
    std::memcpy(&value, static_cast<const uint8_t*>(values) + size_t(index) * sizeof(T),
                sizeof value);
    return MetadataValue(value);
}

// Element index of the entry as a value of its type; none for types
// without storage.
MetadataValue elementValue(const ClassicalTagEntry& entry, int32_t index) {
    // Cells beyond the stored elements get an empty value. Texts are checked first because text
    // entries have no scalar storage.
    if (index >= entry.elementCount)
        return {};
    if (entry.texts)
        return MetadataValue(entry.texts[index]);
    if (!entry.values)
        return {};
    switch (int32_t(entry.type)) {
    case MetadataType::uint8:
        return scalarAt<uint8_t>(entry.values, index);
    case MetadataType::uint16:
        return scalarAt<uint16_t>(entry.values, index);
    case MetadataType::uint32:
        return scalarAt<uint32_t>(entry.values, index);
    case MetadataType::float32:
        return scalarAt<float>(entry.values, index);
    case MetadataType::float64:
        return scalarAt<double>(entry.values, index);
    case MetadataType::int8:
        return scalarAt<int8_t>(entry.values, index);
    case MetadataType::int16:
        return scalarAt<int16_t>(entry.values, index);
    case MetadataType::int32:
        return scalarAt<int32_t>(entry.values, index);
    default:
        return {};
    }
}

// The record shaped after the entry's dimensions, with its cells filled;
// throws InvalidArgumentException when the dimensions fit no shape.
MetadataRecord recordOf(const ClassicalTagEntry& entry) {
    int32_t width = 1;
    int32_t height = 1;
    if (entry.dimensionCount >= 1)
        width = entry.dimensions[0];
    if (entry.dimensionCount >= 2)
        height = entry.dimensions[1];
    int32_t shape = MetadataShape::single;
    // Example: dimensions {3} give an array 3 wide, {3, 1} an array, {3, 2} a table, {1, 5} a
    // column of 5, and none a single value. Only the first two sizes are read.
    if (entry.dimensionCount == 1)
        shape = width == 1 ? MetadataShape::single : MetadataShape::array;
    else if (entry.dimensionCount >= 2)
        shape = height == 1 ? MetadataShape::array : MetadataShape::table;
    // A one-band lookup table is one value wide; keep it as a column.
    const bool column = entry.dimensionCount == 2 && width == 1 && height > 1;
    MetadataRecord record = column ? MetadataRecord::column(entry.name, height)
                                   : MetadataRecord(entry.name, shape, width, height);
    // Row-major order: in a 3-wide table, cell (1, 2) reads element 1 * 3 + 2 = 5.
    for (int32_t row = 0; row < height; ++row)
        for (int32_t column = 0; column < width; ++column)
            record.setValue(size_t(row), size_t(column),
                            elementValue(entry, int32_t(int64_t(row) * width + column)));
    return record;
}

} // namespace

const MetadataRecord& MetadataDatabase::find(const std::string& key) const {
    const auto found = records_.find(key);
    return found == records_.end() ? empty_ : found->second;
}

void MetadataDatabase::addClassicalTags(const ClassicalTagTable& table) {
    if (checkClassicalTagTable(&table) != 0)
        return;
    // Null names mark slots that deferred removals left free.
    for (int32_t i = 0; i < table.used; ++i) {
        const ClassicalTagEntry& entry = table.entries[i];
        if (!entry.name || isStartOrEnd(entry.name))
            continue;
        try {
            // recordOf runs before emplace, so a throw adds nothing. emplace does not overwrite,
            // so a key that is already present keeps its earlier record.
            records_.emplace(entry.name, recordOf(entry));
        } catch (const InvalidArgumentException&) {
            // One odd item must not keep the image from opening.
        }
    }
}

void MetadataDatabase::dump() const {
    dump(std::cout);
    std::cout.flush();
}

void MetadataDatabase::dump(std::ostream& out) const {
    for (const auto& [key, record] : records_)
        dumpMetadataRecord(out, record);
}

} // namespace Quillmark
