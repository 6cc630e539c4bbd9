/*
 * Builds the open-file dialog's filter string: the built-in formats, then one entry per module
 * format that claims extensions, unless its upper-cased extension list equals one already present.
 * A known extension list takes its fixed description; any other gets one from the analyzer's
 * format name or its first extension. Descriptions and patterns alternate, joined by '|', led by
 * an entry of all distinct extensions and ended with '||'.
 */
#include "image_file_filter.h"

#include "px_file_analyzer.h"
#include "px_repository.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

struct FormatFilter {
    std::string description;
    std::vector<std::string> extensions; // upper case, without the dot
};

// What the library reads without any module.
const FormatFilter kBuiltIn[] = {
    {"TIFF 6.0 Files (*.TIF,*.TIFF)", {"TIF", "TIFF"}},
    {"MS Windows DIB Files(*.BMP)", {"BMP"}},
    {"Portable Network Graphics Files (*.PNG)", {"PNG"}},
    {"JPEG Files (*.JPG,*.JPEG)", {"JPG", "JPEG"}},
};

// The usual descriptions of formats that modules bring.
const FormatFilter kKnownModules[] = {
    {"ECW Files (*.ECW)", {"ECW"}},
    {"MrSID Files (*.SID)", {"SID"}},
};

// The unsigned char cast keeps toupper defined for bytes above 127.
std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// For example {"TIF", "TIFF"} with "; " gives "*.TIF; *.TIFF"; an empty list gives an empty
// string.
std::string Patterns(const std::vector<std::string>& extensions, const char* separator) {
    std::string text;
    for (const std::string& extension : extensions) {
        if (!text.empty())
            text += separator;
        text += "*." + extension;
    }
    return text;
}

// One filter per module format, by the extensions it claims; formats
// without extensions (services such as georeferencing) are left out.
std::vector<FormatFilter> ModuleFilters() {
    std::vector<FormatFilter> filters;
    // Without a repository only the built-in formats are offered.
    if (!pxRep)
        return filters;
    for (const PxRepository::Service& service : pxRep->fileServices()) {
        const char* const* claimed = service.analyzer ? service.analyzer->extensions() : nullptr;
        std::vector<std::string> extensions;
        // The claimed extensions end at a null pointer; empty strings among them are skipped.
        for (; claimed && *claimed; ++claimed) {
            if (**claimed)
                extensions.push_back(Upper(*claimed));
        }
        if (extensions.empty())
            continue;
        const auto known = std::find_if(
            std::begin(kKnownModules), std::end(kKnownModules),
            [&](const FormatFilter& filter) { return filter.extensions == extensions; });
        if (known != std::end(kKnownModules)) {
            filters.push_back(*known);
            continue;
        }
        // Reached only with extensions, and extensions come only from an analyzer, so analyzer is
        // not null here.
        const char* name = service.analyzer->formatName();
        // For example a format named "XYZ" that claims xyz gives "XYZ Files (*.XYZ)".
        filters.push_back({std::string(name && *name ? name : extensions.front()) + " Files (" +
                               Patterns(extensions, ",") + ")",
                           extensions});
    }
    return filters;
}

} // namespace

std::string ReadableImageFilter() {
    std::vector<FormatFilter> filters(std::begin(kBuiltIn), std::end(kBuiltIn));
    for (FormatFilter& filter : ModuleFilters()) {
        // A module whose extension list equals an earlier filter's, in the same order, is dropped,
        // so a built-in entry wins over it.
        const bool seen = std::any_of(filters.begin(), filters.end(), [&](const FormatFilter& f) {
            return f.extensions == filter.extensions;
        });
        if (!seen)
            filters.push_back(std::move(filter));
    }
    // Distinct extensions in first-seen order, for the leading entry.
    std::vector<std::string> all;
    for (const FormatFilter& filter : filters)
        for (const std::string& extension : filter.extensions)
            if (std::find(all.begin(), all.end(), extension) == all.end())
                all.push_back(extension);
    std::string text = "All Supported Formats|" + Patterns(all, "; ");
    for (const FormatFilter& filter : filters)
        text += "|" + filter.description + "|" + Patterns(filter.extensions, "; ");
    return text + "||";
}
