/*
 * Holds a catalogue's entries as an ordered vector of owned pointers, refuses entries a RIC or SDL
 * file could not give back, and computes the box around them all. Add goes through InsertAt, so
 * both apply the same checks. TakeAt hands ownership back, and RemoveEntry deletes through it.
 */
#include "raster_catalogue.h"

#include "plain_text.h"

#include <algorithm>

// The explicit length of 5 is needed because the set contains a NUL; without it the view would
// stop at that byte.
bool IsStorablePath(std::string_view path) {
    // Bytes that a RIC reader takes for the end of the path (a quote), of the
    // line or of the text (Ctrl-Z), and blanks at either end, which it trims.
    return path.find_first_of(std::string_view("\"\r\n\0\x1A", 5)) == std::string::npos &&
           catalogue::TrimBlanks(path).size() == path.size();
}

bool IsStorableEntry(const CRasterCatalogueEntry& entry) {
    return IsStorablePath(entry.GetStoredPath()) && entry.GetBox().IsFinite();
}

CRasterCatalogue::~CRasterCatalogue() {
    Clear();
}

CRasterCatalogueEntry* CRasterCatalogue::GetAt(int index) const {
    if (index < 0 || index >= GetCount())
        return nullptr;
    return entries_[static_cast<size_t>(index)].get();
}

bool CRasterCatalogue::Add(std::unique_ptr<CRasterCatalogueEntry>&& entry) {
    return InsertAt(GetCount(), std::move(entry));
}

bool CRasterCatalogue::InsertAt(int index, std::unique_ptr<CRasterCatalogueEntry>&& entry) {
    // The entry is moved only after every check passes, so on false the caller's pointer still
    // owns it.
    if (!entry || !IsStorableEntry(*entry) || index < 0 || index > GetCount())
        return false;
    entries_.insert(entries_.begin() + index, std::move(entry));
    return true;
}

std::unique_ptr<CRasterCatalogueEntry> CRasterCatalogue::TakeAt(int index) {
    if (index < 0 || index >= GetCount())
        return nullptr;
    // Moving out first means the erase destroys only an empty pointer.
    auto entry = std::move(entries_[static_cast<size_t>(index)]);
    entries_.erase(entries_.begin() + index);
    return entry;
}

void CRasterCatalogue::RemoveEntry(int index) {
    TakeAt(index).reset();
}

void CRasterCatalogue::Clear() {
    // Resetting in a loop fixes the deletion order at first to last before the vector is emptied.
    for (auto& entry : entries_)
        entry.reset();
    entries_.clear();
}

bool CRasterCatalogue::HasRelativeEntries() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [](const auto& entry) { return entry->relative; });
}

bool CRasterCatalogue::HasOnlyStorableEntries() const {
    return std::all_of(entries_.begin(), entries_.end(),
                       [](const auto& entry) { return IsStorableEntry(*entry); });
}

CBoundingBox CRasterCatalogue::GetBoundingBox() const {
    // An empty catalogue returns a default-constructed box rather than the widening start value.
    if (entries_.empty())
        return {};
    CBoundingBox all = CBoundingBox::WideningStart();
    for (const auto& entry : entries_) {
        const CBoundingBox& box = entry->GetBox();
        all.Widen(box.minX, box.minY, box.maxX, box.maxY);
    }
    return all;
}
