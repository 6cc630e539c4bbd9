#pragma once

#include "qm_metadataDatabase.h"
#include "qm_metadataHandle.h"

namespace Quillmark {

class MG3Container;

// The metadata database of a generation-3 stream, filled from its classical
// metadata block (the length blob of key 1, 0, 0) when it is constructed.
// A stream without that blob has an empty database. Throws Exception "Error
// reading Classical Metdata Packet." when the blob cannot be fetched or
// parsed.
class MG3MetadataReader final : public MetadataDatabase {
public:
    // source: the container of the image reader the metadata belongs to.
    explicit MG3MetadataReader(MG3Container& source);
};

// The image's handle on its MG3MetadataReader.
class MG3MetadataHandle final : public MetadataHandle {
public:
    explicit MG3MetadataHandle(MG3Container& source);
};

} // namespace Quillmark
