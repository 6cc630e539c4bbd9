/*
 * Finds the image file behind a stored path. It tries the path itself when absolute; otherwise it
 * tries each ';'-separated search folder, taking relative ones from the catalogue folder, and then
 * the catalogue folder. When the path as written finds nothing, it retries with the drive prefix
 * dropped and backslashes made slashes. ResolveOnSearchPath applies this to each entry whose full
 * path does not name an existing file, and stops at the first entry it cannot resolve.
 */
#include "catalogue_paths.h"

#include "path_names.h"

#include <filesystem>

namespace {

std::string AbsoluteFolder(std::string_view folder) {
    if (folder.starts_with('/'))
        return std::string(folder);
    std::error_code error;
    // When current_path fails, current is empty, so a relative folder comes back unchanged.
    const std::string current = std::filesystem::current_path(error).string();
    return folder.empty() ? current : catalogue::JoinPath(current, folder);
}

// The stored path as relative to folder; empty when no such file exists.
std::string FileIn(const std::string& folder, const std::string& stored) {
    std::string candidate = catalogue::JoinPath(folder, stored);
    return catalogue::IsExistingFile(candidate) ? candidate : std::string();
}

std::string FindForm(const std::string& stored, const std::string& catalogueFolder,
                     std::string_view searchPath) {
    // An absolute stored path is never searched for in other folders.
    if (stored.starts_with('/'))
        return catalogue::IsExistingFile(stored) ? stored : std::string();
    // With "<=" the segment after the last ';' is read: "maps;/data" tries catalogueFolder/maps,
    // then /data, and then start passes the end.
    for (size_t start = 0; start <= searchPath.size();) {
        const size_t end = std::min(searchPath.find(';', start), searchPath.size());
        const std::string_view folder = searchPath.substr(start, end - start);
        start = end + 1;
        if (folder.empty())
            continue;
        const std::string found =
            FileIn(folder.starts_with('/') ? std::string(folder)
                                           : catalogue::JoinPath(catalogueFolder, folder),
                   stored);
        if (!found.empty())
            return found;
    }
    return FileIn(catalogueFolder, stored);
}

} // namespace

std::string FindImageFile(std::string_view storedPath, const std::string& catalogueFolder,
                          std::string_view searchPath) {
    if (storedPath.empty())
        return {};
    const std::string asWritten(storedPath);
    std::string found = FindForm(asWritten, catalogueFolder, searchPath);
    const std::string windowsReading = catalogue::StoredPathAsNative(storedPath);
    // The second reading is tried only when it differs; "C:" alone becomes empty and is skipped.
    if (found.empty() && windowsReading != asWritten && !windowsReading.empty())
        found = FindForm(windowsReading, catalogueFolder, searchPath);
    return found;
}

std::string AbsoluteFolderOf(std::string_view filePath) {
    return AbsoluteFolder(catalogue::FolderOf(filePath));
}

std::string CatalogueFolder(const CRasterCatalogue& catalogue) {
    return AbsoluteFolderOf(catalogue.GetPath());
}

bool ResolveOnSearchPath(CRasterCatalogue& catalogue, std::string_view searchPath,
                         int* unresolvedIndex) {
    const std::string folder = CatalogueFolder(catalogue);
    // Relative paths typed later (in the tools) resolve beside the catalogue.
    std::error_code ignored;
    std::filesystem::current_path(folder, ignored);
    for (int i = 0; i < catalogue.GetCount(); ++i) {
        CRasterCatalogueEntry& entry = *catalogue.GetAt(i);
        // An entry resolved earlier whose file still exists is not searched again.
        if (!entry.GetFullPath().empty() && catalogue::IsExistingFile(entry.GetFullPath()))
            continue;
        std::string found = FindImageFile(entry.GetStoredPath(), folder, searchPath);
        // Entries before i keep the full paths just set; entries after it are left as they were.
        if (found.empty()) {
            if (unresolvedIndex != nullptr)
                *unresolvedIndex = i;
            return false;
        }
        entry.SetFullPath(std::move(found));
    }
    return true;
}
