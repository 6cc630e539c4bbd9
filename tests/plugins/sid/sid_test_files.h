#pragma once

#include "mg3_file_writer.h"
#include "temp_folder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sidtest {

// A generation-3 image of width x height pixels whose sample of band b at
// (x, y) is patternSample(x, y, b), with `levels` levels. Without pixels
// (pixels = false) only its headers are written: enough to open.
mg3test::Mg3ImageFile patternImage(uint32_t width, uint32_t height, unsigned bands, unsigned levels,
                                   bool pixels = true);
uint8_t patternSample(uint64_t x, uint64_t y, unsigned band);

// Writes the image into the folder under name; answers the path.
std::string writeImage(const TempFolder& folder, const std::string& name,
                       const mg3test::Mg3ImageFile& image);

// The text of a world file of the given lines.
std::string lines(const std::vector<std::string>& values);

} // namespace sidtest
