#include "gdal_tools.h"

#include <charconv>

namespace correlation_test {

namespace {

// The numbers of the JSON array that follows `"key":` (searched from `from`).
template <size_t N>
std::optional<std::array<double, N>> numbersAfter(const std::string& json, const char* key,
                                                  size_t from = 0) {
    const auto found = json.find(std::string("\"") + key + "\"", from);
    if (found == std::string::npos)
        return std::nullopt;
    size_t at = json.find('[', found);
    if (at == std::string::npos)
        return std::nullopt;
    std::array<double, N> values{};
    for (size_t i = 0; i < N; ++i) {
        at = json.find_first_not_of(" \t\r\n,[", at);
        if (at == std::string::npos)
            return std::nullopt;
        const auto [end, error] =
            std::from_chars(json.data() + at, json.data() + json.size(), values[i]);
        if (error != std::errc())
            return std::nullopt;
        at = static_cast<size_t>(end - json.data());
    }
    return values;
}

} // namespace

std::optional<GdalGeoInfo> gdalGeoInfo(const std::string& path) {
    std::string json;
    if (runCommand("gdalinfo -json " + shellQuoted(path) + " 2>/dev/null", &json) != 0)
        return std::nullopt;
    const auto transform = numbersAfter<6>(json, "geoTransform");
    const auto size = numbersAfter<2>(json, "size");
    if (!transform || !size)
        return std::nullopt;
    // The lower-left corner by GDAL's geotransform, at full precision (the
    // corner coordinates gdalinfo prints are rounded).
    const auto& gt = *transform;
    const double height = (*size)[1];
    return GdalGeoInfo{gt, gt[0] + height * gt[2], gt[3] + height * gt[5]};
}

} // namespace correlation_test
