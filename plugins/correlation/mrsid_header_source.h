#pragma once

#include "correlation_source.h"

namespace correlation {

// "MrSID Format": the placement that a MrSID file's metadata gives, read
// through the MrSID file image of the decoding library compiled into this
// module. Read only.
class MrSidHeaderSource final : public CorrelationSource {
public:
    // hasMrSidGeoreference: the file starts with "msid", opens as a MrSID
    // image, and its metadata holds "IMAGE::XY_ORIGIN",
    // "IMAGE::X_RESOLUTION" or "IMAGE::Y_RESOLUTION".
    bool isPresent(CorrelationFile& file) const override;
    // readMrSidGeoreference: the origin moved from the centre of the
    // upper-left pixel to the lower-left corner of the image (its height
    // "IMAGE::HEIGHT", else the image's own), pixels per unit from the
    // resolutions (y by magnitude), and "IMAGE::X_ROTATION" turned into
    // degrees as a world file's terms are. Keys that are absent leave their
    // fields as they were; a file it is not present for, a resolution of 0
    // or values that are not finite give no record.
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
};

} // namespace correlation
