/*
 * Works out which world files belong to a TIFF output and which other images read them. For the
 * output path and each link target in its chain, TiffWorldFilesOf sorts the world files found
 * beside it into the one to write, those beside link targets, and stale ones. IsOwnWorldFile uses
 * that result to refuse outputs that are themselves world files. TiffWorldFileReadersIn lists
 * other TIFF images that share a name with the output, either by scanning the folder on each call
 * or from a batch's FolderNameIndex. ListedWorldFileReaders installs the listing lookup on an
 * image for its lifetime, and AddTiffOutput keeps that listing current as outputs are written.
 */
#include "world_file_output.h"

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

constexpr std::string_view kTiffWorldExtension = ".tfw";

// The names that reach the output's image: the path, then each link's
// target; the path alone where the links go round in circles (the writer
// refuses it anyway).
std::vector<std::string> NamesOfOutput(const std::string& outputPath) {
    std::vector<std::string> names = pw::linkChain(outputPath);
    return names.empty() ? std::vector<std::string>{outputPath} : names;
}

// The world files beside one name, in the order a reader takes them.
std::vector<std::string> WorldFilesBeside(const std::string& name) {
    // ".tfw" comes first, then the image's own extension plus "w". For example, "a.jpg" is checked
    // for ".tfw" and then ".jpgw". An extension of one character or less adds nothing.
    std::vector<std::string> extensions{std::string(kTiffWorldExtension)};
    const std::string_view extension = pw::extensionOf(name);
    if (extension.size() > 1)
        extensions.push_back(std::string(extension) + "w");
    return pw::existingSiblings(name, extensions);
}

bool IsTiffImage(const std::string& path) {
    const std::string_view extension = pw::extensionOf(catalogue::FileNameOf(path));
    // The extension is compared ignoring ASCII case. Other names count as TIFF when the imaging
    // library opens them as TIFF.
    return pw::sameIgnoringAsciiCase(extension, ".tif") ||
           pw::sameIgnoringAsciiCase(extension, ".tiff") ||
           PxFileDesc(path.c_str(), "TIFF", 0).isValid();
}

} // namespace

TiffWorldFiles TiffWorldFilesOf(const std::string& outputPath) {
    TiffWorldFiles files;
    const std::vector<std::string> names = NamesOfOutput(outputPath);
    // A file is taken once, and never one that is the image itself.
    std::vector<std::string> kept = names;
    const auto isNew = [&](const std::string& path) {
        return std::none_of(kept.begin(), kept.end(), [&](const std::string& other) {
            return other == path || pw::isSameFile(other, path);
        });
    };
    for (size_t i = 0; i < names.size(); ++i) {
        std::vector<std::string> found = WorldFilesBeside(names[i]);
        auto rest = found.begin();
        // Beside the output path, a leading ".tfw" in any letter case is reused as the file to
        // write. Otherwise the name is the path without its extension plus ".tfw", and everything
        // found, such as "a.tifw", falls through as stale.
        if (i == 0) {
            const bool hasTfw =
                !found.empty() && pw::endsWithIgnoringAsciiCase(found.front(), kTiffWorldExtension);
            files.written =
                hasTfw ? *rest++
                       : pw::withoutExtension(outputPath) + std::string(kTiffWorldExtension);
            kept.push_back(files.written);
        } else if (rest != found.end()) {
            if (isNew(*rest)) {
                files.linked.push_back(*rest);
                kept.push_back(*rest);
            }
            ++rest;
        }
        for (; rest != found.end(); ++rest) {
            if (isNew(*rest)) {
                files.stale.push_back(*rest);
                kept.push_back(*rest);
            }
        }
    }
    return files;
}

std::string TiffWorldFileName(const std::string& outputPath) {
    return TiffWorldFilesOf(outputPath).written;
}

// True when any name reaching the output has the ".tfw" extension, or is the same file as the
// world file to be written or a linked one.
bool IsOwnWorldFile(const std::string& outputPath) {
    const std::vector<std::string> names = NamesOfOutput(outputPath);
    const TiffWorldFiles files = TiffWorldFilesOf(outputPath);
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        return pw::sameIgnoringAsciiCase(pw::extensionOf(catalogue::FileNameOf(name)),
                                         kTiffWorldExtension) ||
               pw::isSameFile(name, files.written) ||
               std::any_of(files.linked.begin(), files.linked.end(),
                           [&](const std::string& w) { return pw::isSameFile(name, w); });
    });
}

namespace {

// TiffWorldFileReaders, the files beside the output found in the listing
// when one is given.
SiblingReaders TiffWorldFileReadersIn(const FolderNameIndex* listing,
                                      const std::string& outputPath) {
    const std::vector<std::string> names = NamesOfOutput(outputPath);
    const auto isOutput = [&](const std::string& path) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return name == path || pw::isSameFile(name, path);
        });
    };
    SiblingReaders readers;
    for (size_t i = 0; i < names.size(); ++i) {
        // Beyond the path as given, only a world file there is written.
        std::vector<std::string> worldFiles;
        // Link targets without a world file beside them are skipped. worldFiles is only filled
        // here for targets, so i == 0 never reads it.
        if (i > 0 && (worldFiles = WorldFilesBeside(names[i])).empty())
            continue;
        for (std::string& other : listing ? listing->FilesSharingSiblings(names[i])
                                          : pw::filesSharingSiblings(names[i])) {
            // Skips the output's own names, files that are not TIFF images, and duplicates found
            // through more than one name.
            if (!isOutput(other) && IsTiffImage(other) &&
                std::find(readers.images.begin(), readers.images.end(), other) ==
                    readers.images.end())
                readers.images.push_back(std::move(other));
        }
        // The world file reported is the one beside the first name where any reader was found.
        if (readers.worldFile.empty() && !readers.images.empty())
            readers.worldFile = i == 0 ? TiffWorldFileName(outputPath) : worldFiles.front();
    }
    // Sorting makes the result independent of listing or scan order.
    std::sort(readers.images.begin(), readers.images.end());
    return readers;
}

} // namespace

SiblingReaders TiffWorldFileReaders(const std::string& outputPath) {
    return TiffWorldFileReadersIn(nullptr, outputPath);
}

SiblingReaderLookup ListedTiffWorldFileReaders(const FolderNameIndex& listing) {
    // The listing is captured by reference and must outlive every call of the lookup.
    return [&listing](const std::string& outputPath) {
        return TiffWorldFileReadersIn(&listing, outputPath);
    };
}

ListedWorldFileReaders::ListedWorldFileReaders(CRasterImage& image, const FolderNameIndex& listing)
    : image_(image) {
    image_.SetWorldFileReaders(ListedTiffWorldFileReaders(listing));
}

ListedWorldFileReaders::~ListedWorldFileReaders() {
    // Clearing the lookup sends the image back to scanning the folder on each output.
    image_.SetWorldFileReaders({});
}

void AddTiffOutput(FolderNameIndex& listing, const std::string& outputPath) {
    // The world file name is added as well, so later outputs in the batch see it as taken.
    listing.Add(outputPath);
    listing.Add(TiffWorldFileName(outputPath));
}

// For example, with factor 2 and pixel size 0.5 the output pixels are 1 unit, and a source 1000
// rows high puts the top edge 500 output rows above the origin.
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
    // The target comes from TiffWorldFileName, so an existing ".tfw" in another letter case is
    // overwritten. When the text cannot be formatted, no file is written and false is returned.
    return text && pw::writeFileSafely(TiffWorldFileName(outputPath), *text);
}
