#pragma once

#include "correlation_protocol.h"

#include <string>

namespace correlation {

class CorrelationFile;

// One georeference source ("World File", "MapInfo Tab File", ...). Presence
// tests and reads find companion files from the stream's path; writes and
// target names use the image path the client set. Every operation answers
// false on failure. Sources hold no state; what they learn about one image
// lives in its CorrelationFile.
class CorrelationSource {
public:
    virtual ~CorrelationSource() = default;
    virtual bool isPresent(CorrelationFile& file) const = 0;
    virtual bool read(CorrelationFile& file, CorrelationRecord& record) const = 0;
    // Names of the named records it stores. Default: it has none.
    virtual bool entryNames(CorrelationFile& file, CorrelationNameList& names) const;
    // The file a write would change. Default: none.
    virtual bool targetFile(const CorrelationFile& file, std::string& path) const;
    // Whether records can be written for this image. Default: no.
    virtual bool canWrite(const CorrelationFile& file) const;
    virtual bool write(CorrelationFile& file, const CorrelationRecord& record) const;
    // Whether a write of the record is impossible or keeps only part of it,
    // as CorrelationWriteLimited answers for this source. Default: no.
    virtual bool limitsWrite(const CorrelationFile& file, const CorrelationRecord& record) const;
};

} // namespace correlation
