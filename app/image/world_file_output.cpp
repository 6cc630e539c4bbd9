#include "world_file_output.h"

#include "catalogue_paths.h"
#include "folder_name_index.h"
#include "path_names.h"
#include "raster_image.h"

#include "ascii_case.h"
#include "file_places.h"
#include "safe_file_writer.h"
#include "sibling_names.h"
#include "world_file.h"

#include <algorithm>

namespace {

// The file an output path names; the path itself where its links cannot be
// followed (a loop), as the writer then refuses it anyway.
std::string OutputFile(const std::string& outputPath) {
    std::string file = pw::linkedFile(outputPath);
    return file.empty() ? outputPath : file;
}

bool IsTiffImage(const std::string& path) {
    const std::string_view name = catalogue::FileNameOf(path);
    const std::string_view extension = name.substr(catalogue::BaseNameOf(name).size());
    return pw::sameIgnoringAsciiCase(extension, ".tif") ||
           pw::sameIgnoringAsciiCase(extension, ".tiff") ||
           PxFileDesc(path.c_str(), "TIFF", 0).isValid();
}

} // namespace

std::string TiffWorldFileName(const std::string& outputPath) {
    return TiffWorldFileNames(outputPath).front();
}

std::array<std::string, 2> TiffWorldFileNames(const std::string& outputPath) {
    return pw::siblingNames(OutputFile(outputPath), ".tfw");
}

bool IsOwnWorldFile(const std::string& outputPath) {
    const std::string file = OutputFile(outputPath);
    const std::array<std::string, 2> worldFiles = TiffWorldFileNames(file);
    return std::any_of(worldFiles.begin(), worldFiles.end(),
                       [&](const std::string& world) { return NameOneFile(world, file); });
}

namespace {

// TiffWorldFileReaders, the files beside the output found in the listing
// when one is given.
SiblingReaders TiffWorldFileReadersIn(const FolderNameIndex* listing,
                                      const std::string& outputPath) {
    const std::string file = OutputFile(outputPath);
    SiblingReaders readers;
    for (std::string& other :
         listing ? listing->FilesSharingSiblings(file) : pw::filesSharingSiblings(file)) {
        if (IsTiffImage(other))
            readers.images.push_back(std::move(other));
    }
    if (readers.images.empty())
        return readers;
    std::sort(readers.images.begin(), readers.images.end());
    const std::array<std::string, 2> worldFiles = TiffWorldFileNames(file);
    const auto read = std::find_if(worldFiles.begin(), worldFiles.end(), catalogue::IsExistingFile);
    readers.shown = read != worldFiles.end() ? *read : readers.images.front();
    return readers;
}

} // namespace

SiblingReaders TiffWorldFileReaders(const std::string& outputPath) {
    return TiffWorldFileReadersIn(nullptr, outputPath);
}

SiblingReaderLookup ListedTiffWorldFileReaders(const FolderNameIndex& listing) {
    return [&listing](const std::string& outputPath) {
        return TiffWorldFileReadersIn(&listing, outputPath);
    };
}

ListedWorldFileReaders::ListedWorldFileReaders(CRasterImage& image, const FolderNameIndex& listing)
    : image_(image) {
    image_.SetWorldFileReaders(ListedTiffWorldFileReaders(listing));
}

ListedWorldFileReaders::~ListedWorldFileReaders() {
    image_.SetWorldFileReaders({});
}

void AddTiffOutput(FolderNameIndex& listing, const std::string& outputPath) {
    listing.Add(OutputFile(outputPath));
    for (const std::string& worldFile : TiffWorldFileNames(outputPath))
        listing.Add(worldFile);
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
