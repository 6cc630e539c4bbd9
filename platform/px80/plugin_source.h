#pragma once

#include "image_source.h"

#include <memory>
#include <string>

// Opens a file through the loaded file services: the first analyzer whose
// identify claims it (with formatName, or by content when it is null)
// makes the reader (mode 0) or writer (mode 1). The stream is rewound to
// its first byte before every identify. A file found by content must have
// pixels; one opened by an explicit format name need not (the
// georeferencing service carries none).
std::shared_ptr<ImageSource> openPluginSource(const std::string& path, const char* formatName,
                                              int mode);
