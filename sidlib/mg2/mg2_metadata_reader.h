#pragma once

#include "qm_metadataDatabase.h"
#include "qm_metadataHandle.h"

namespace Quillmark {

class Stream;

// The metadata database of a generation-2 file, filled when it is
// constructed from the classical metadata block that the position after
// 0xFF 0xD0 (behind the subband offset table) names, marked 0xFF 0xD1. A
// file without that reference, with a position beyond the stream or
// without the marker there, or whose block does not parse, has an empty
// database. The stream is left closed.
class MG2MetadataReader final : public MetadataDatabase {
public:
    // Throws IOException kind 8 when the stream is closed and cannot be
    // reopened, kind 9 when it is not seekable, duplicable and capable.
    explicit MG2MetadataReader(Stream& stream);
};

} // namespace Quillmark
