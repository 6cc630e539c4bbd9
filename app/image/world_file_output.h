#pragma once

#include "output_names.h"

class CRasterImage;
class FolderNameIndex;

#include <string>
#include <vector>

// The world files of a TIFF output, found and named by the rules of
// sibling_names.h: beside the output path as given, in any letter case, as
// ".tfw" or as the output's extension followed by "w" (".tifw"). An output
// path that is a symbolic link reaches the image under the name of each
// link it passes and of the file it ends at; each of these names has its
// own world files, which a new image must not leave placing it wrongly.
struct TiffWorldFiles {
    // Where a placed output's world file goes: the ".tfw" file the output
    // path has (in its letter case), else the path with its extension
    // replaced by ".tfw" (appended when the name has none).
    std::string written;
    // The world files that place the image under the names its links lead
    // to: a placed output writes its own world file there too.
    std::vector<std::string> linked;
    // The other world files of every name, which no reader takes while
    // `written` and `linked` are there: they go with the image they were
    // written for. None of them is the same file as another entry.
    std::vector<std::string> stale;
};
TiffWorldFiles TiffWorldFilesOf(const std::string& outputPath);

// TiffWorldFilesOf(outputPath).written.
std::string TiffWorldFileName(const std::string& outputPath);

// True when the output at the path would be its own world file (a name
// such as "x.tfw", or a world file that is the output's file).
bool IsOwnWorldFile(const std::string& outputPath);

// The other existing images that take a world file of the output for
// theirs, as the georeferencing module and GDAL look for it: beside each
// name that reaches the output (links followed), the files that share its
// siblings and are TIFF images or are named as one (".tif", ".tiff" in any
// letter case), the output's own file aside. What to name when asking about
// them: the world file the output path has, else the one it would get.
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
