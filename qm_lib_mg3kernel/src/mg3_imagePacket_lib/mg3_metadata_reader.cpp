/*
 * Fills the metadata database at construction: the classical metadata blob is fetched into a
 * memory stream, copied into a buffered file stream, parsed, and its table added as classical
 * tags. Every failing step throws through fail, except a missing blob or a buffered stream that
 * will not open, which leave the database empty.
 */
#include "mg3_metadata_reader.h"

#include "mg3_blob_access.h"
#include "mg3_classical_metadata.h"
#include "mg3_memory_streams.h"

#include "qm_bufferedFileStream.h"
#include "qm_byteStreamCopy.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_streamAdapter.h"

#include <memory>

namespace Quillmark {

namespace {

constexpr MessageCode kReadingClassicalMetadata = 0x10001a6;
constexpr MG3BlobKey kClassicalMetadataKey{1, 0, 0};

[[noreturn]] void throwReadFailure() {
    throw Exception(lookupMessage(kReadingClassicalMetadata));
}

void fail(bool failed) {
    if (failed)
        throwReadFailure();
}

} // namespace

MG3MetadataReader::MG3MetadataReader(MG3Container& source) {
    std::unique_ptr<MemoryStream> blob = newMemoryStream();
    fail(!blob);
    bool found = false;
    fail(fetchBlobIfPresent(source, kClassicalMetadataKey, *blob, found) != 0);
    if (!found)
        return;
    // Rewound so the copy starts at the blob's first byte.
    fail(blob->seek(0, seekFromBeginning) != 0);

    auto buffered = std::make_unique<BufferedFileStream>();
    if (!buffered->open(nullptr, "r+b", nullptr)) {
        closeAndDelete(std::move(blob));
        return;
    }
    {
        StreamAdapter adapter(buffered.get(), false);
        fail(copyStream(adapter, *blob) != 0);
    }
    fail(closeAndDelete(std::move(blob)) != 0);
    // Rewound again so parsing starts at the beginning of the copied data.
    fail(!buffered->seek(0, seekFromBeginning));

    MG3ClassicalMetadata metadata;
    fail(metadata.read(*buffered) < 0);
    addClassicalTags(metadata.table());
    fail(!buffered->close());
}

MG3MetadataHandle::MG3MetadataHandle(MG3Container& source)
    : MetadataHandle(std::make_unique<MG3MetadataReader>(source)) {}

} // namespace Quillmark
