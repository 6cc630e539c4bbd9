#pragma once

#include "output_names.h"

class CRasterImage;
class FolderNameIndex;

#include <array>
#include <string>

// The ".tfw" world file of a TIFF output: beside the file the output path
// names once symbolic links are followed, the name with its extension (from
// the last '.' of the file name on) replaced, or ".tfw" appended when the
// file name has none. Dots in folder names do not count. An output path
// that is a symbolic link names the world file of the file it links to.
std::string TiffWorldFileName(const std::string& outputPath);

// The names under which a world file places the output, in the order the
// georeferencing module looks for them: TiffWorldFileName, then the same
// with the extension in upper case.
std::array<std::string, 2> TiffWorldFileNames(const std::string& outputPath);

// True when the output at the path would be its own world file (a name
// such as "x.tfw"): the two would be one file (NameOneFile).
bool IsOwnWorldFile(const std::string& outputPath);

// The other existing images beside the output (links followed) that take
// its world file for theirs, as the georeferencing module and GDAL look for
// it: the files of the same name before the extension that are TIFF images
// or are named as one (".tif", ".tiff" in any letter case). What to name
// when asking about them: the world file they read now, else the first one.
SiblingReaders TiffWorldFileReaders(const std::string& outputPath);

// The same answers for outputs of a run into the listed folder, from its
// listing (which the lookup refers to, and which must outlive it).
SiblingReaderLookup ListedTiffWorldFileReaders(const FolderNameIndex& listing);

// Within its life, the outputs the image writes find the images that read
// their world file in the listing (CRasterImage::SetWorldFileReaders).
class ListedWorldFileReaders {
public:
    ListedWorldFileReaders(CRasterImage& image, const FolderNameIndex& listing);
    ~ListedWorldFileReaders();
    ListedWorldFileReaders(const ListedWorldFileReaders&) = delete;
    ListedWorldFileReaders& operator=(const ListedWorldFileReaders&) = delete;

private:
    CRasterImage& image_;
};

// Adds a TIFF output just written and the names of its world file to the
// listing of its folder.
void AddTiffOutput(FolderNameIndex& listing, const std::string& outputPath);
