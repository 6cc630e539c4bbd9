/*
 * Holds the program's texts in a constant table sorted by numeric id and finds them by binary
 * search; the build checks the sort order. Entries are string_views over string literals, so every
 * view returned stays valid for the whole run. Most messages carry "%1" to "%9" placeholders for
 * formatString. A few entries use "%s" instead, which formatString leaves as it is. File-type
 * filters list description and pattern pairs separated by '|' and closed by "||".
 */
#include "string_table.h"

#include <algorithm>
#include <array>
#include <utility>

namespace pw::ui {
namespace {

using Entry = std::pair<int, std::string_view>;

// Sorted by id.
constexpr auto kStrings = std::to_array<Entry>({
    {102, "Plattwerk"},
    {110, "Add Folder To Search Path"},
    {111, "Select Destination Directory"},
    {114, "Veltrano Raster Catalog Files (*.ric)|*.ric||"},
    {115, "TIFF Files (*.tif)|*.tif; *.tiff||"},
    {116, "Veltrano Spatial Data Loader Files (*.sdl)|*.sdl||"},
    {118, "Invalid directory: %1"},
    {119, "You have made changes to the existing Raster Image Catalog File. Would you like to "
          "save these changes before opening a new file?"},
    {120, "Unable to open file: %1"},
    {121, "You have chosen to save to a different directory.\nYour relative paths may be "
          "invalid if you choose\nto continue. Do you still wish to save?\n"},
    {122, "Unable to find file: %1 on the specified search path."},
    {123, "Continuing will remove ALL entries from the list. Are you sure you wish to proceed?"},
    {125, "Are you sure you want to remove this item?"},
    {126, "Are you sure you want to remove these %1 items?"},
    {127, "Unable to read input file: %1"},
    {128, "Unable to create output file: %1"},
    {129, "You must specify a filename for the new Raster Catalog File."},
    {130, "The path for the new Raster Image Catalog is invalid."},
    {131, "You must specify a destination directory for the merged images."},
    {132, "Unable to create destination directory for merged images."},
    {133, "The image file: %1 contains no georeferencing information. Unable to continue."},
    {134, "A Raster Image Catalog File with the specified output filename already exists. "
          "Overwrite?"},
    {135, "Unable to complete merging for file: %1\nContinue?"},
    {136, "You have made changes to the existing Raster Image Catalog File. Would you like to "
          "save these changes before you quit?"},
    {137, "You must specify a destination directory for the sub-sampled images."},
    {138, "Unable to create the destination directory for sub-sampled images."},
    {139, "Unable to create sub-sampled file: %1\nContinue?"},
    {140, "The destination directory cannot be the same as the source directory."},
    {141, "Cannot overwrite the input file!"},
    {142, "The file: %1 already exists. Overwrite?"},
    {143, "File Save Complete."},
    {144, "No output file was written. The Raster Image Catalog File %1 was not written."},
    {148, "Save Raster Image Catalog"},
    {149, "Selected entries: %1 of %2"},
    {150, "New Raster Image Catalog File"},
    {151, "Create SDL File"},
    {153, "Merging with all overlapping images."},
    {154, "Reading the input file."},
    {155, "Reading the file to be merged."},
    {156, "Getting the overlapping region of the original image."},
    {157, "Getting the overlapping region of the image to be merged."},
    {158, "Merging the overlapped regions."},
    {159, "Saving merged raster image."},
    {160, "The input file has no georeferencing information. Edit the fields and click the "
          "\"Apply\" button to add georeferencing information when the output file is saved."},
    {161, "This is the original georeferencing information read from the input file. To change "
          "the size or position of the image on the map, edit the fields below and click "
          "\"Apply\"."},
    {162, "The georeferencing information read from the input file has already been edited. To "
          "change the size or position of the image on the map, edit the fields below and click "
          "\"Apply\". To get the original values from the input file, click \"Reset\"."},
    {163, "Single Bit, Single Band"},
    {164, "Unsigned 8 Bit, Single Band"},
    {165, "Unsigned 8 Bit per Band, 3 Bands"},
    {166, "Unsigned 8 Bit per Band, 4 Bands"},
    {167, "Unknown"},
    {168, "Bitonal"},
    {169, "Indexed"},
    {170, "Grayscale"},
    {171, "RGB"},
    {172, "Not tiled"},
    {173, "None"},
    {174, "Upper Right MCS Coordinates:"},
    {175, "MCS Units Per Pixel:"},
    {176, "Finding referenced raster image files."},
    {177, "Checking for georeferencing information."},
    {178, "Calculating image overlaps."},
    {179, "The file %1 already exists. Overwrite?"},
    {180, "Sub-Sampling Progress..."},
    {181, "TIFF Creation Progress..."},
    {183, "The original image has no georeferencing information."},
    {184, "This is the georeferencing information from the original file."},
    {185, "Unable to enter online mode."},
    {186, "Exiting online mode."},
    {188, "The file: %1 has a file path identical to a file already referenced  by the raster "
          "image catalog."},
    {189, "The file: %1 has no georeferencing information."},
    {190, "The pixel type of image: %1 does not match that of the first file referenced by the "
          "raster image catalog."},
    {191, "Unable to add reference to raster image catalog."},
    {192, "Adding file references..."},
    {193, "Directory:"},
    {194, "&About..."},
    {195, "E&xit"},
    {196, "&Help"},
    {197, "&Cancel"},
    {198, "Unable to open file: %1\nContinue?"},
    {199, "Add Image Reference to Catalog"},
    {200, "The directory %1 is read-only."},
    {201, "Unable to save the Raster Image Catalog file: %1"},
    {202, "Unable to save SDL file: %1"},
    {203, "The color space of image: %1 does not match that of the first file referenced by the "
          "raster image catalog."},
    {204, "0 (The \"Off\" Bits)"},
    {205, "1 (The \"On\" Bits)"},
    {223, "All Supported Formats|*.TIF; *.TIFF; *.BMP; *.CALS1; *.CAL; *.PNG; *.TGA; "
          "*.BIL;*.JPG;*.JPEG;*.ECW;*.SID|TIFF 6.0 Files (*.TIF,*.TIFF)|*.TIF; *.TIFF|MS Windows "
          "DIB Files(*.BMP)|*.BMP|CALS MIL-R-28002A Type I Files(*.CALS1,*.CAL)|*.CALS1;*.CAL|"
          "Portable Network Graphics Files (*.PNG)|*.PNG|True Vision Targa 2.0 Files "
          "(*.TGA)|*.TGA|SpotImage BIL Files (*.BIL)|*.BIL|JPEG Files "
          "(*.JPG,*.JPEG)|*.JPG;*.JPEG|ECW Files (*.ECW)|*.ECW|MrSID Files (*.SID)|*.SID||"},
    {225, "Directories"},
    {20100, "About Plattwerk"},
    {20101, "Arial"},
    {20108, "%s (Version %s)\n"},
    {20109, "Copyright \u00a9 2004\u2013%s the Plattwerk developers. All rights reserved."},
    {20110, "The file: %1 cannot be referenced as \"%2\": a raster image catalog file cannot "
            "hold a path with a double quote, a line break, a NUL or Ctrl-Z character, or white "
            "space at its start or end."},
    {20111, "The file: %1 lies outside the coordinates that a raster image catalog file can "
            "hold."},
    {20112, "The file %1 already exists and places the image %2. Overwrite?"},
    {20113, "The file %1 would place the existing image %2. Write it?"},
    {30129, "TIFF Image Creator"},
    {30130, "Raster Image Catalog Utilities"},
    {30139, "Sub-Sampler"},
    {30140, "Image Properties"},
    {30141, "Progress..."},
    {30142, "Raster Image Catalog File Entry Properties"},
    {30143, "File Already Exists"},
    {30156, "Bitonal Image Merger"},
    {30157, "Merging Raster Images..."},
    {30171, "Progress..."},
    {30173, "Raster Image Catalog Properties"},
    {61700, "Please enter an integer."},
    {61701, "Please enter a number."},
    {61702, "Please enter an integer between %1 and %2."},
    {61703, "Please enter a number between %1 and %2."},
    {61710, "Unable to open the help file: %1"},
});

// Both std::to_array and std::is_sorted are constexpr, so an entry inserted out of order stops the
// build instead of making lower_bound miss ids. The comparison is strict, so equal ids satisfy the
// check, and lookup then returns the first of them.
static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

} // namespace

// An unknown id answers an empty view rather than failing, so the caller shows or formats an empty
// text. No id is checked against the ranges the header describes.
std::string_view loadString(int id) {
    // Finds the first entry whose id is not less than the key. For example, 115 lands on entry
    // 115, 113 lands on 114, a negative id lands on 102, and anything above 61710 lands at the
    // end.
    auto it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                               [](const Entry& e, int key) { return e.first < key; });
    // Both tests are needed. The end test covers ids past the last entry. The id test covers
    // absent ids, because lower_bound then stops at the next greater id; 113 would otherwise
    // return entry 114's filter text.
    if (it == kStrings.end() || it->first != id) {
        return {};
    }
    // The view covers the literal without its terminating NUL, so callers go by its size.
    return it->second;
}

} // namespace pw::ui
