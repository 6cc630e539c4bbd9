/*
 * Formats one metadata record as readable text: the key and width, then either the first value's
 * text or the first row's values in labelled groups, then the type's name. The text is built in a
 * private string stream with the classic locale. It is then written to the caller's stream in one
 * call, so that stream's locale and formatting flags play no part.
 */
#include "qm_metadataDump.h"

#include <algorithm>
#include <locale>
#include <sstream>

namespace Quillmark {

namespace {

// With width 25 the group labels read 0 to 9, 10 to 19 and 20 to 24.
constexpr size_t valuesPerGroup = 10;

// Returns null for none, noData and any unknown code, which tells the caller to print neither
// values nor a type line.
const char* typeName(int32_t type) {
    switch (type) {
    case MetadataType::uint8:
        return "unsigned char";
    case MetadataType::uint16:
        return "unsigned short";
    case MetadataType::uint32:
        return "unsigned long";
    case MetadataType::ascii:
        return "ascii string";
    case MetadataType::float32:
        return "float";
    case MetadataType::float64:
        return "double";
    case MetadataType::int8:
        return "signed char";
    case MetadataType::int16:
        return "signed short";
    case MetadataType::int32:
        return "signed long";
    default:
        return nullptr;
    }
}

// Unsigned 8-bit values as numbers, signed 8-bit values as characters, the
// others as their kind formats by default.
void writeValue(std::ostream& text, const MetadataValue& value) {
    switch (value.type()) {
    case MetadataType::uint8:
        text << unsigned(value.asUInt8());
        break;
    case MetadataType::uint16:
        text << value.asUInt16();
        break;
    case MetadataType::uint32:
        text << value.asUInt32();
        break;
    case MetadataType::float32:
        text << float(value.asDouble());
        break;
    case MetadataType::float64:
        text << value.asDouble();
        break;
    case MetadataType::int8:
        text << value.asInt8();
        break;
    case MetadataType::int16:
        text << value.asInt16();
        break;
    case MetadataType::int32:
        text << value.asInt32();
        break;
    case MetadataType::ascii:
        text << value.asString();
        break;
    default:
        break;
    }
}

void writeValueGroups(std::ostream& text, const MetadataRecord& record) {
    const MetadataRecord::Row& row = record.values(0);
    const auto width = size_t(record.dimensions().width());
    // Stops at the shorter of the stated width and the actual row, so a row shorter than its width
    // is not overrun; a width of 0 prints no groups.
    const size_t shown = std::min(width, row.size());
    for (size_t i = 0; i < shown; ++i) {
        if (i % valuesPerGroup == 0)
            text << "\n\t Values( " << i << " to " << std::min(i + valuesPerGroup - 1, width - 1)
                 << " ):  ";
        writeValue(text, row[i]);
        text << ' ';
    }
}

} // namespace

void dumpMetadataRecord(std::ostream& out, const MetadataRecord& record) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "Key: " << record.key() << "\n\t--- " << record.dimensions().width() << " Value(s): ";
    const MetadataValue& first = record.firstValue();
    // A record whose first value has no named type gets only the key line and the trailing blank
    // line.
    if (const char* name = typeName(first.type())) {
        if (first.type() == MetadataType::ascii)
            text << first.asString();
        else
            writeValueGroups(text, record);
        text << "\n\t--- Type: " << name << '\n';
    }
    text << '\n';
    out << text.str();
}

} // namespace Quillmark
