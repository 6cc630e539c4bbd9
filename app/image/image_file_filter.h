#pragma once

#include <string>

// The open-file filter of the image files that the imaging library can read
// here: the formats it reads itself and those that the loaded reader
// modules claim by extension, with "All Supported Formats" first.
std::string ReadableImageFilter();
