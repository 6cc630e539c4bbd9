#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace raster {

class CatalogueDocuments;

// How the path of a new entry is stored.
enum EntryStyle : int {
    FullPathStyle = 0,     // the chosen path
    RelativePathStyle = 1, // relative to the catalogue file's folder
    FileNameStyle = 2,     // the file name only
};

// The stored path of a new entry for the image at path in the given style,
// and whether it is relative to the catalogue file at cataloguePath. A style
// outside 0 to 2 counts as file name only.
std::string StoredPathInStyle(int style, std::string_view cataloguePath, const std::string& path,
                              bool& relative);

// Turns each chosen image into an entry of the current catalogue, in the
// order given: verified (its own message, then 191 with OK to go on or
// Cancel to stop), opened, placed by the bounding box of its footprint.
// insertIndex -1 appends; any other index inserts every entry there, so the
// last one given ends first. progress gets the number added after each one.
// Messages of its own are owned by owner. Gives the number added; entries
// added before a Cancel stay, and the catalogue is modified.
int AddReferences(CatalogueDocuments& documents, const std::vector<std::string>& paths, int style,
                  int insertIndex, QWidget* owner, const std::function<void(int)>& progress = {});

} // namespace raster
