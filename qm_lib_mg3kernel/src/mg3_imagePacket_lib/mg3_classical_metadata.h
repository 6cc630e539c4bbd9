#pragma once

#include "qm_classicalTagTable.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace Quillmark {

class Stream;

// Results of MG3ClassicalMetadata::read besides the record count.
namespace ClassicalMetadataResult {
inline constexpr int32_t readFailure = -1; // short read, premature end or a damaged record
inline constexpr int32_t unsupportedVersion = -5;
inline constexpr int32_t unusableTable = -6;
inline constexpr int32_t badDimensionCount = -8;
} // namespace ClassicalMetadataResult

// The classical metadata block of both image generations: a big-endian
// version, a second 16-bit field, then records up to and including the one
// named "IMAGE::EOM". A record is a 32-bit field, the key name with its zero
// byte, type, value count, dimension count (0 to 10), the dimension sizes and
// the values. Parsed into a classical tag table (which starts with
// "IMAGE::SOM").
//
// The parser never reads past the block and checks every value count
// against the bytes left before allocating for it. A key name longer than
// 100 characters refuses the block; an entry whose dimensions multiply to
// another number than its value count is read past and left out.
class MG3ClassicalMetadata {
public:
    // Throws Exception "MG3ClassicalMetadata:  " and the text of "Error
    // initializing metadata." when the table cannot be set up.
    MG3ClassicalMetadata();
    MG3ClassicalMetadata(const MG3ClassicalMetadata&) = delete;
    MG3ClassicalMetadata& operator=(const MG3ClassicalMetadata&) = delete;
    ~MG3ClassicalMetadata();

    // Parses the block at the stream's position (and marks the stream
    // big-endian); the block ends at the stream's end at the latest. The
    // number of records read, or a negative ClassicalMetadataResult code.
    // Entries read before a failure stay in the table.
    int32_t read(Stream& stream);
    // The same over a block in memory; consumed, when given, receives the
    // bytes the block took.
    int32_t read(std::span<const uint8_t> block, size_t* consumed = nullptr);

    // The stream is open, seekable, duplicable and capable, asked in that
    // order.
    static bool isReadableStream(Stream& stream);

    const ClassicalTagTable& table() const { return table_; }

    // Where a block's bytes come from (defined with the parser).
    class Source;

private:
    int32_t parse(Source& source);

    ClassicalTagTable table_;
};

} // namespace Quillmark
