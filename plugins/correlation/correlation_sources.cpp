/*
 * Holds one stateless instance of each source and the fixed table that pairs each text id with its
 * source, in the order the queries walk them.
 */
#include "correlation_sources.h"

#include "correlation_texts.h"
#include "ecw_header_source.h"
#include "image_file_source.h"
#include "mrsid_header_source.h"
#include "resource_file_source.h"
#include "tab_file_source.h"
#include "world_file_source.h"

#include <array>

namespace correlation {

namespace {

const ImageFileSource kImageFileSource;
const ResourceFileSource kResourceFileSource;
const WorldFileSource kWorldFileSource;
const TabFileSource kTabFileSource;
const EcwHeaderSource kEcwHeaderSource;
const MrSidHeaderSource kMrSidHeaderSource;

// The order matters: getSourceList relies on the MrSidFormatText slot coming after all the others.
const std::array<SourceSlot, 6> kSources = {{
    {ImageFileText, &kImageFileSource},
    {ResourceFileText, &kResourceFileSource},
    {WorldFileText, &kWorldFileSource},
    {TabFileText, &kTabFileSource},
    {EcwFormatText, &kEcwHeaderSource},
    {MrSidFormatText, &kMrSidHeaderSource},
}};

} // namespace

std::span<const SourceSlot> correlationSources() {
    return kSources;
}

const SourceSlot* findSource(const std::string& name) {
    for (const SourceSlot& slot : kSources) {
        // Compares against the installed, possibly overlaid text, so a name must match that text
        // exactly, including case.
        if (correlationText(slot.nameId) == name)
            return &slot;
    }
    return nullptr;
}

} // namespace correlation
