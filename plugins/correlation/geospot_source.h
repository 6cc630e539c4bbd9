#pragma once

#include "correlation_source.h"

#include <optional>
#include <string>
#include <string_view>

// "Image File" of GeoSPOT images: the keyword header beside the image
// (".hdr": XDIM, YDIM, ULXMAP, ULYMAP, MAPUNITS) and the rotation file
// (".rep": PIXEL_ROTATION_SIN, PIXEL_ROTATION_COS). Each file is read only
// when it is not empty and at most 1 MiB.
namespace correlation {

// Finds a key: at the start of each line, ignoring letter case, as a prefix
// of the line; on the last line (no further line feed) anywhere in the rest
// of the text, with the letter case as given. Answers the text after the key,
// the one character that follows it and any further spaces; nothing when
// the key is missing. The text ends at its first zero byte.
std::optional<std::string_view> findHeaderKey(std::string_view key, std::string_view text);

// The number after a key (C number format, leading white space skipped);
// nothing when the key is missing or no finite number follows.
std::optional<double> headerNumber(std::string_view key, std::string_view text);
// The word after a key (leading white space skipped, up to white space);
// empty when the key is missing.
std::string headerWord(std::string_view key, std::string_view text);

class GeoSpotSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
};

} // namespace correlation
