/*
 * Reads an image's placement from its ECW header through ncsecw::FileView, opening a fresh view
 * for each presence test and each read. A read sets origin and pixel density, unit scales of 1, no
 * stated ground units and no rotation.
 */
#include "ecw_header_source.h"

#include "correlation_file.h"
#include "ncs_view.h"

#include <cmath>

namespace correlation {

bool EcwHeaderSource::isPresent(CorrelationFile& file) const {
    const std::string path = file.streamPath();
    return !path.empty() && ncsecw::FileView(path).isOpen();
}

bool EcwHeaderSource::read(CorrelationFile& file, CorrelationRecord& record) const {
    const std::string path = file.streamPath();
    if (path.empty())
        return false;
    const ncsecw::FileView view(path);
    if (!view.isOpen())
        return false;
    const NcsFileInfo& info = view.info();
    const double pixelsPerUnitX = 1.0 / info.fCellIncrementX;
    const double pixelsPerUnitY = 1.0 / std::fabs(info.fCellIncrementY);
    // The header origin is the top edge; subtracting the height in ground units moves it to the
    // lower-left corner. E.g. origin y 1000 with 200 rows of 0.5 units gives 1000 - 200 / 2 = 900.
    const double originY = info.fOriginY - info.nSizeY / pixelsPerUnitY;
    // A cell increment of 0 gives an infinite, a non-finite one a zero or
    // non-finite step.
    for (double value : {pixelsPerUnitX, pixelsPerUnitY, info.fOriginX, originY}) {
        if (!std::isfinite(value))
            return false;
    }
    // An infinite cell increment passes the finiteness test as a density of 0 and is refused here.
    if (pixelsPerUnitX == 0 || pixelsPerUnitY == 0)
        return false;
    record.pixelsPerUnitX = pixelsPerUnitX;
    record.pixelsPerUnitY = pixelsPerUnitY;
    record.originX = info.fOriginX;
    record.originY = originY;
    record.scaleX = 1.0;
    record.scaleY = 1.0;
    record.groundUnits = GroundUnitsNotStated;
    record.rotation = 0;
    return true;
}

} // namespace correlation
