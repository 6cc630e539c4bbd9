#pragma once

#include "image_source.h"

#include <memory>
#include <string>

// Opens a file for reading: by the format name when one is given ("TIFF",
// "JFIF", "PNG" and "BMP" natively, any other through the file services),
// else by content, native formats first. Null when nothing opens it.
std::shared_ptr<ImageSource> openImageFile(const std::string& path, const char* formatName);
