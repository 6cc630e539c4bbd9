/*
 * Constructs the handle, taking ownership of the database passed in.
 */
#include "qm_metadataHandle.h"

namespace Quillmark {

MetadataHandle::MetadataHandle(std::unique_ptr<MetadataDatabase> database)
    : database_(database ? std::move(database) : std::make_unique<MetadataDatabase>()) {}

} // namespace Quillmark
