#pragma once

#include "qm_pixelValue.h"

namespace Quillmark {

// Converts the one pixel held by source into the layout of destination
// (giving destination zero samples first when it has none) through the
// registry's transformer, with both pixels' windows and levels. Throws
// Exception "Cannot find transformer for <source> to <destination>." when
// the registry has none, and the transformer's exceptions unchanged.
PixelValue& convertTo(const PixelValue& source, PixelValue& destination);

} // namespace Quillmark
