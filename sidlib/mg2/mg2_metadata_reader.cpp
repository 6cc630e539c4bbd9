#include "mg2_metadata_reader.h"

#include "mg2_stream_access.h"
#include "mg3_classical_metadata.h"

#include "qm_exception.h"
#include "qm_stream.h"

namespace Quillmark {

namespace {

constexpr uint64_t kLevelCountAt = 11;

// Positions the stream at the classical metadata block; false when the file
// has no reference to one or the reference leads nowhere.
bool seekToMetadata(Stream& stream) {
    uint8_t levels[4];
    uint32_t position = 0;
    // An unsigned position: files between 2 and 4 GB keep their metadata
    // near the end.
    if (!readStreamAt(stream, kLevelCountAt, levels, 4) ||
        !readMetadataPosition(stream, bigEndianU32(levels), position))
        return false;
    uint8_t marker[2];
    return readStreamAt(stream, position, marker, 2) && marker[0] == 0xFF && marker[1] == 0xD1;
}

} // namespace

MG2MetadataReader::MG2MetadataReader(Stream& stream) {
    if (!MG3ClassicalMetadata::isReadableStream(stream))
        throw IOException(kStreamNotUsable);
    if (!stream.isOpen() && !stream.reopenIfOpen(nullptr, nullptr))
        throw IOException(kStreamNotReopened);
    stream.setBigEndian(true);

    MG3ClassicalMetadata metadata;
    bool parsed = false;
    try {
        // The parser stops at the stream's end at the latest.
        parsed = seekToMetadata(stream) && metadata.read(stream) >= 0;
    } catch (const Exception&) {
        parsed = false;
    }
    stream.close();
    if (parsed)
        addClassicalTags(metadata.table());
}

} // namespace Quillmark
