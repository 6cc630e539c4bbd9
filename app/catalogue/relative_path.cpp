/*
 * Builds the path of one file relative to the folder of another.
 */
#include "catalogue_paths.h"

#include <algorithm>

std::string RelativePath(std::string_view from, std::string_view to) {
    const auto [fromEnd, toEnd] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
    const std::string_view common = from.substr(0, static_cast<size_t>(fromEnd - from.begin()));
    // The shared prefix is cut back to its last '/': "/a/x/c.ric" to "/a/y/i.tif" shares "/a/" and
    // gives "../y/i.tif". With no shared '/', to comes back unchanged.
    const size_t folderEnd = common.rfind('/');
    if (folderEnd == std::string_view::npos)
        return std::string(to);
    const std::string_view fromRest = from.substr(folderEnd + 1);
    std::string relative;
    for (size_t i = 0, n = static_cast<size_t>(std::count(fromRest.begin(), fromRest.end(), '/'));
         i < n; ++i)
        relative += "../";
    relative += to.substr(folderEnd + 1);
    return relative;
}
