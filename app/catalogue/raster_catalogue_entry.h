#pragma once

#include "bounding_box.h"

#include <string>
#include <string_view>

// One image of a catalogue: the path as stored in the RIC file, the
// resolved absolute path of the image file and the rectangle it covers.
class CRasterCatalogueEntry {
public:
    CRasterCatalogueEntry() = default;
    CRasterCatalogueEntry(std::string storedPath, const CBoundingBox& box)
        : storedPath_(std::move(storedPath)), box_(box) {}
    CRasterCatalogueEntry(const CRasterCatalogueEntry&) = default;
    CRasterCatalogueEntry& operator=(const CRasterCatalogueEntry&) = default;
    virtual ~CRasterCatalogueEntry() = default;

    // Full, relative to the catalogue file's folder, or file name only.
    const std::string& GetStoredPath() const { return storedPath_; }
    void SetStoredPath(std::string path) { storedPath_ = std::move(path); }

    // Empty until resolved or set when the entry was added.
    const std::string& GetFullPath() const { return fullPath_; }
    void SetFullPath(std::string path) { fullPath_ = std::move(path); }

    const CBoundingBox& GetBox() const { return box_; }
    void SetBox(const CBoundingBox& box) { box_ = box; }

    // Set when the stored path was made relative to the catalogue file's
    // folder when the entry was added.
    bool relative = false;

private:
    std::string storedPath_;
    std::string fullPath_;
    CBoundingBox box_;
};

// True when a RIC or SDL file gives the stored path back as it is: it holds
// no double quote, line break, NUL or Ctrl-Z and neither starts nor ends
// with white space.
bool IsStorablePath(std::string_view storedPath);
// True when the entry can be written to a RIC or SDL file and read back as
// it is: its stored path is storable and its box is finite.
bool IsStorableEntry(const CRasterCatalogueEntry& entry);
