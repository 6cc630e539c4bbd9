#pragma once

#include "correlation_source.h"

namespace correlation {

// "MrSID Format": the placement that a MrSID file states, read through the
// MrSID file image of the decoding library compiled into this module: its
// metadata keys with the world file beside it ("name.SDW") applied over
// them, the user's file winning term by term. Read only.
class MrSidHeaderSource final : public CorrelationSource {
public:
    // The file starts with "msid", opens as a MrSID image, and its metadata
    // holds "IMAGE::XY_ORIGIN", "IMAGE::X_RESOLUTION" or
    // "IMAGE::Y_RESOLUTION", or a world file lies beside it.
    bool isPresent(CorrelationFile& file) const override;
    // The stated terms (x and y resolution, the rotation terms
    // "IMAGE::X_ROTATION" and "IMAGE::Y_ROTATION", the centre of the
    // upper-left pixel "IMAGE::XY_ORIGIN") are the affine transform of a
    // world file and are placed as the world-file source places its terms,
    // for the height "IMAGE::HEIGHT", else the image's own. A term not
    // stated takes the record's value (no rotation for the rotation terms);
    // the rotation stays as it was when the transform neither states nor
    // makes one. Nothing for a file it is not present for and for terms
    // that place no image.
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
};

} // namespace correlation
