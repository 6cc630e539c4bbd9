#pragma once

#include <span>
#include <string>

namespace correlation {

class CorrelationSource;

// The six georeference sources in protocol order, each with the text id of
// its name. A source that this build does not carry has no implementation:
// it is never present, cannot be read or written, and its name is treated
// like any unknown one.
struct SourceSlot {
    int nameId;
    const CorrelationSource* source;
};

std::span<const SourceSlot> correlationSources();

// The slot whose name (as the texts give it) equals `name` exactly, or null.
const SourceSlot* findSource(const std::string& name);

} // namespace correlation
