#pragma once

#include "qm_metadataRecord.h"

#include <ostream>

namespace Quillmark {

// Writes one record as the metadata dump shows it: key, width, the first
// row's values in groups of ten (or the text) and the type's name. Numbers
// are formatted without the stream's locale.
void dumpMetadataRecord(std::ostream& out, const MetadataRecord& record);

} // namespace Quillmark
