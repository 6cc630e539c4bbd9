#pragma once

#include "correlation_source.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace correlation {

// A control point of a TAB file: ground position and pixel position.
struct TabControlPoint {
    double x = 0;
    double y = 0;
    int32_t column = 0;
    int32_t row = 0;
};

struct TabFile {
    bool raster = false;                 // the last "Type" line names a raster
    std::vector<TabControlPoint> points; // the first 100, in file order
};

inline constexpr size_t kMaxTabControlPoints = 100;

// Lines are taken without CR, leading white space and letter case; empty
// lines and comments ("!") are skipped; other lines that hold
// "(x, y) (column, row)" add a control point.
TabFile parseTabFile(std::string_view text);

// Fills origin and pixels per unit from the control points, taken as pixel
// centres; false without points or when the points give no finite result.
bool applyTabControlPoints(const std::vector<TabControlPoint>& points, CorrelationRecord& record);

// "MapInfo Tab File": a raster registration by control points in the
// ".tab" file beside the image. Read only.
class TabFileSource final : public CorrelationSource {
public:
    bool isPresent(CorrelationFile& file) const override;
    bool read(CorrelationFile& file, CorrelationRecord& record) const override;
};

} // namespace correlation
