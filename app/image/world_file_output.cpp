#include "world_file_output.h"

#include "path_names.h"
#include "raster_image.h"
#include "world_file.h"

std::string TiffWorldFileName(const std::string& outputPath) {
    return catalogue::WithExtension(outputPath, ".tfw");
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
