#include "world_file_output.h"

#include "raster_image.h"
#include "world_file.h"

std::string TiffWorldFileName(const std::string& outputPath) {
    const size_t slash = outputPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = outputPath.rfind('.');
    const size_t end = dot == std::string::npos || dot < nameStart ? outputPath.size() : dot;
    return outputPath.substr(0, end) + ".tfw";
}

bool CRasterImage::WriteWorldFile(const std::string& outputPath, double originX, double originY,
                                  int32_t height, double factor, double rotation) const {
    // The output's pixels are factor times the image's; its top edge stays
    // where the image's is, height / factor output rows above the origin.
    const pw::WorldFileTerms terms =
        pw::worldFileTerms(originX, originY, factor * pixelSizeX_, factor * pixelSizeY_, rotation,
                           height * (1 / factor));
    return pw::writeWorldFile(TiffWorldFileName(outputPath), terms);
}
