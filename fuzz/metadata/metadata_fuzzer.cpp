// Metadata values, records and dimensions read from any bytes: a read
// either throws one of the library's exceptions or gives an object that
// writes and reads back unchanged. Records read one after another become a
// classical tag table and a metadata database, which is dumped as text.

#include "metadata_input.h"
#include "qm_byteOrder.h"
#include "qm_classicalTagTable.h"
#include "qm_exception.h"
#include "qm_metadataDatabase.h"
#include "qm_metadataDump.h"
#include "qm_metadataRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace Quillmark;
using namespace metadata_fuzz;

// Caps the records read from one input, so a long input cannot grow the tables without bound.
constexpr size_t kMaxRecords = 64;

// Writing, then reading into a fresh T, must give an equal object and use up every written byte. A
// read that stops short, or a write that adds bytes, aborts.
template <class T> void roundTrip(const T& read, int32_t order) {
    std::ostringstream out;
    read.write(out, order);
    std::istringstream in(out.str());
    T again;
    again.read(in, order);
    if (!(again == read) || in.peek() != std::char_traits<char>::eof())
        std::abort();
}

// The record's first row as a classical tag of the first value's type.
void addAsClassicalTag(ClassicalTagTable& table, const MetadataRecord& record) {
    const MetadataRecord::Row& row = record.values(0);
    // An empty first row or an empty key adds no tag.
    if (row.empty() || record.key().empty())
        return;
    const int32_t type = row.front().type();
    std::vector<uint8_t> scalars;
    std::vector<const char*> texts;
    for (const MetadataValue& value : row) {
        // The tag stays single-typed: for a row int16, int16, double only the first two values are
        // taken.
        if (value.type() != type)
            break;
        if (type == MetadataType::ascii) {
            // Pointers into the record's own strings; no text is copied here.
            texts.push_back(value.asString().c_str());
            continue;
        }
        const double number = value.asDouble();
        // Each scalar takes the element size of its type in the buffer.
        const int32_t width = classicalTagElementBytes(uint32_t(type));
        const size_t at = scalars.size();
        scalars.resize(at + size_t(width));
        if (type == MetadataType::float64)
            std::memcpy(&scalars[at], &number, sizeof number);
        else if (type == MetadataType::float32) {
            const float single = float(number);
            std::memcpy(&scalars[at], &single, sizeof single);
        } else {
            // Types from int8 upward are read as signed, the rest as unsigned. The memcpy takes
            // only the first width bytes of the 32-bit value.
            const uint32_t bits =
                type >= MetadataType::int8 ? uint32_t(value.asInt32()) : value.asUInt32();
            std::memcpy(&scalars[at], &bits, size_t(width));
        }
    }
    // max(1, ...) keeps the division defined for a type whose element size is 0.
    const int32_t count =
        int32_t(type == MetadataType::ascii
                    ? texts.size()
                    : scalars.size() / std::max(1, classicalTagElementBytes(uint32_t(type))));
    const int32_t dimensions[2] = {record.dimensions().width(), record.dimensions().height()};
    const void* values =
        type == MetadataType::ascii ? static_cast<const void*>(texts.data()) : scalars.data();
    // Shape 3 becomes a two-dimensional tag, every other shape one-dimensional. A zero count
    // passes no values pointer.
    addClassicalTag(&table, record.key().c_str(), uint32_t(type), record.shape() == 3 ? 2 : 1,
                    dimensions, count > 0 ? values : nullptr, count);
}

void readRecords(std::istream& in, int32_t order) {
    ClassicalTagTable table;
    if (initClassicalTagTable(&table) != 0)
        std::abort();
    std::ostringstream dump;
    try {
        // The loop ends at the cap, at end of input, or on the first exception.
        for (size_t i = 0; i < kMaxRecords && in.peek() != std::char_traits<char>::eof(); ++i) {
            MetadataRecord record;
            record.read(in, order);
            roundTrip(record, order);
            dumpMetadataRecord(dump, record);
            addAsClassicalTag(table, record);
        }
    } catch (const Exception&) {
        // A damaged record ends the list; the ones before it stay.
    }
    // The database is built and dumped even when no record was read.
    MetadataDatabase database;
    database.addClassicalTags(table);
    database.dump(dump);
    freeClassicalTagTable(&table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no control byte.
    if (size == 0)
        return 0;
    const uint8_t control = data[0];
    const int32_t order = (control & kLittleEndianBit) ? byteOrderLittleEndian : byteOrderBigEndian;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    try {
        // Bits 0-1 pick the case: control 6 (4 | 2) reads little-endian dimensions. Case 3 falls
        // to the default.
        switch (control & 3) {
        case ValueContent: {
            MetadataValue value;
            value.read(in, order);
            roundTrip(value, order);
            break;
        }
        case RecordContent: {
            MetadataRecord record;
            record.read(in, order);
            roundTrip(record, order);
            std::ostringstream dump;
            dumpMetadataRecord(dump, record);
            break;
        }
        case DimensionsContent: {
            Dimensions dimensions;
            dimensions.read(in, order);
            roundTrip(dimensions, order);
            break;
        }
        default:
            readRecords(in, order);
            break;
        }
    } catch (const Exception&) {
        // The documented failure of a read.
    }
    return 0;
}
