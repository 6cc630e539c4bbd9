#pragma once

#include "raster_catalogue_entry.h"

#include <memory>
#include <string>
#include <vector>

// An ordered list of catalogue entries with the path of its RIC file. The
// catalogue owns its entries.
class CRasterCatalogue {
public:
    CRasterCatalogue() = default;
    explicit CRasterCatalogue(std::string path) : path_(std::move(path)) {}
    CRasterCatalogue(const CRasterCatalogue&) = delete;
    CRasterCatalogue& operator=(const CRasterCatalogue&) = delete;
    ~CRasterCatalogue();

    int GetCount() const { return static_cast<int>(entries_.size()); }
    // Null when index is out of range.
    CRasterCatalogueEntry* GetAt(int index) const;

    // Append, or insert before the entry now at index (index equal to the
    // count appends), taking ownership. An entry that IsStorableEntry
    // refuses, a null entry or an index out of range is not taken: the
    // result is false and the caller keeps the entry.
    bool Add(std::unique_ptr<CRasterCatalogueEntry>&& entry);
    bool InsertAt(int index, std::unique_ptr<CRasterCatalogueEntry>&& entry);

    // Removes the entry and hands it back; null when index is out of range.
    std::unique_ptr<CRasterCatalogueEntry> TakeAt(int index);
    // Removes and deletes the entry; nothing happens when index is out of range.
    void RemoveEntry(int index);
    // Removes and deletes every entry, first to last.
    void Clear();

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    const std::string& GetPath() const { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }

    bool HasRelativeEntries() const;

    // The box around all entries' boxes; the all-zero box when there are none.
    CBoundingBox GetBoundingBox() const;

    // Replaces the entries with those of the RIC file at GetPath(). On
    // failure (no path, unreadable file, a line that is not an entry or a
    // comment, an entry that WriteCatalogue could not write back) the
    // catalogue is left empty and unmodified. Success leaves the modified
    // flag as it was.
    bool ReadCatalogue();

    // Writes the entries as a RIC file. The file is replaced only when
    // complete; false, with any old file untouched, when the path is empty,
    // an entry is not storable, or creating or writing the file fails.
    bool WriteCatalogue(const std::string& path) const;

    // Writes the entries' footprints as an SDL file, replaced as above.
    bool WriteSdl(const std::string& path) const;

private:
    bool HasOnlyStorableEntries() const;

    bool modified_ = false;
    std::vector<std::unique_ptr<CRasterCatalogueEntry>> entries_;
    std::string path_;
};
