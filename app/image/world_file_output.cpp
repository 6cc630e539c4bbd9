#include "world_file_output.h"

#include "file_places.h"
#include "path_names.h"
#include "raster_image.h"
#include "safe_file_writer.h"
#include "world_file.h"

namespace {

// The file the output really is: a link's target gets the pixels.
std::string linkedOutput(const std::string& outputPath) {
    std::string linked = pw::linkedFile(outputPath);
    return linked.empty() ? outputPath : linked;
}

} // namespace

std::string TiffWorldFileName(const std::string& outputPath) {
    return catalogue::WithExtension(linkedOutput(outputPath), ".tfw");
}

std::vector<std::string> TiffWorldFileNames(const std::string& outputPath) {
    const std::string output = linkedOutput(outputPath);
    return {catalogue::WithExtension(output, ".tfw"), catalogue::WithExtension(output, ".TFW")};
}

std::optional<std::string> CRasterImage::WorldFileText(double originX, double originY,
                                                       int32_t height, double factor,
                                                       double rotation) const {
    // The output's pixels are factor times the image's; its top edge stays
    // where the image's is, height / factor output rows above the origin.
    return pw::formatWorldFile(pw::worldFileTerms(originX, originY, factor * pixelSizeX_,
                                                  factor * pixelSizeY_, rotation,
                                                  height * (1 / factor)));
}

bool CRasterImage::WriteWorldFile(const std::string& outputPath, double originX, double originY,
                                  int32_t height, double factor, double rotation) const {
    const std::optional<std::string> text =
        WorldFileText(originX, originY, height, factor, rotation);
    return text && pw::writeFileSafely(TiffWorldFileName(outputPath), *text);
}
