#pragma once

#include <string>

// The ".tfw" world file of a TIFF output: the path with its extension (from
// the last '.' of the file name on) replaced, or ".tfw" appended when the
// file name has none. Dots in folder names do not count.
std::string TiffWorldFileName(const std::string& outputPath);
