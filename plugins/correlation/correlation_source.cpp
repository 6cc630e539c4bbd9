/*
 * Gives read-only sources their default behaviour: no named entries, no target file, no writing
 * and no write limits.
 */
#include "correlation_source.h"

namespace correlation {

bool CorrelationSource::entryNames(CorrelationFile&, CorrelationNameList& names) const {
    // Clears the list and reports success, so callers see an empty list rather than an error.
    names.clear();
    return true;
}

bool CorrelationSource::targetFile(const CorrelationFile&, std::string&) const {
    return false;
}

bool CorrelationSource::canWrite(const CorrelationFile&) const {
    return false;
}

bool CorrelationSource::write(CorrelationFile&, const CorrelationRecord&) const {
    return false;
}

bool CorrelationSource::limitsWrite(const CorrelationFile&, const CorrelationRecord&) const {
    return false;
}

} // namespace correlation
