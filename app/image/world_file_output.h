#pragma once

#include <string>
#include <vector>

// The ".tfw" world file of a TIFF output: the path with its extension (from
// the last '.' of the file name on) replaced, or ".tfw" appended when the
// file name has none. Dots in folder names do not count. An output path
// that is a symbolic link names the world file of the file it links to.
std::string TiffWorldFileName(const std::string& outputPath);

// The names under which a world file places the output, as the
// georeferencing module finds them: TiffWorldFileName, then the same with
// the extension in upper case.
std::vector<std::string> TiffWorldFileNames(const std::string& outputPath);
