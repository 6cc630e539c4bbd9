/*
 * Answers version queries from a fixed three-entry table built on the product version macro, and
 * reshapes that version for the about box.
 */
#include "version_info.h"

#include "product_version.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace raster {

int GetVersionString(const std::string& key, std::string& out) {
    static constexpr std::pair<std::string_view, std::string_view> kValues[] = {
        {"ProductVersion", RASTER_PRODUCT_VERSION},
        {"FileVersion", RASTER_PRODUCT_VERSION},
        {"ProductName", "Plattwerk"},
    };
    for (const auto& [name, value] : kValues) {
        // Exact, case-sensitive comparison; on a miss out is left untouched and 0 is returned.
        if (key == name) {
            out = value;
            return 1;
        }
    }
    return 0;
}

const char* noticeYear() {
    return RASTER_NOTICE_YEAR;
}

std::string aboutVersionText(std::string version) {
    std::replace(version.begin(), version.end(), ',', '.');
    return version;
}

} // namespace raster
