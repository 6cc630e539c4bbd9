#pragma once

#include "mg3_status.h"

namespace Quillmark {
class MG3ImageInfo;
}

namespace Quillmark {

// 0 when the info's block size, level, band and plane counts allow plane
// addressing without division by zero or overflow; else 2014.
int checkPlaneGeometry(const MG3ImageInfo& info);

} // namespace Quillmark
