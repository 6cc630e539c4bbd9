#pragma once

#include "qm_fileSpecification.h"

#include <array>

namespace Quillmark {

// The world file beside a MrSID image, "name.SDW" or else "name.sdw": up
// to six lines of at most 79 characters (the rest of a longer line counts
// as the next line), each read from its start as a number the same in any
// locale, 0 for text that is none. In file order: x resolution, x rotation
// term, y rotation term, y resolution, x and y of the upper-left pixel.
struct SdwWorldFile {
    std::array<double, 6> values{};
    // Lines read: 0 without a file, 6 for a whole one.
    int count = 0;
};

SdwWorldFile readSdwWorldFile(const FileSpecification& image);

} // namespace Quillmark
