#pragma once

#include "correlation_source.h"

namespace correlation {

// "ECW Format": the placement an ECW image's own header gives, through the
// ECW decoder. Tested for every image, whatever its format; without a
// decoder library it is never present. Read only.
class EcwHeaderSource final : public CorrelationSource {
public:
    // hasEcwHeader: a view opens on the stream's path (and is closed again).
    bool isPresent(CorrelationFile& file) const override;
    // readEcwHeader: origin at the lower-left corner, pixels per unit from
    // the cell size (y by magnitude). A zero or non-finite cell size or
    // origin gives no record.
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
};

} // namespace correlation
