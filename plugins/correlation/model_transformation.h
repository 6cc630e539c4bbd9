#pragma once

#include "world_file.h"

#include <optional>
#include <vector>

// The GeoTIFF transformation matrix: 16 doubles, a 4 x 4 matrix row by row,
// that maps a raster position (column, row, 0, 1) to the model position
// (x, y, z, 1). Its first two rows hold the affine terms of the plane:
// x = a column + b row + c, y = d column + e row + f.
namespace correlation {

// The world-file terms of a matrix that maps the raster plane onto the
// model plane by a rotation with scaling, unmirrored (what a placement of
// origin, pixel sizes and rotation can hold). `centre` is the raster
// position of the centre of the upper-left pixel along each axis: 0.5 when
// raster positions count pixel corners, 0 when they name pixel centres.
// Nothing for a matrix that shears or mirrors the image, takes z into x or
// y, has a third row or column other than zero or the identity's, or a
// fourth row other than (0, 0, 0, 1).
std::optional<pw::WorldFileTerms> rotationWithScalingTerms(const std::vector<double>& matrix,
                                                           double centre);

} // namespace correlation
