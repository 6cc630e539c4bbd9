/*
 * Turns chosen image paths into entries of the open catalogue. AddReferences checks each path
 * through CatalogueDocuments inside one VerifyBatch and builds the entry's stored path with
 * StoredPathInStyle. It then checks that the entry can be stored, and either places it or reports
 * why not and lets the user go on or stop. Uniqueness comes from a set of path identity keys,
 * filled from the catalogue first and grown with each entry added.
 */
#include "add_references.h"

#include "catalogue_documents.h"
#include "catalogue_paths.h"
#include "path_names.h"
#include "raster_image.h"

#include "message_boxes.h"

#include <unordered_set>

namespace raster {
namespace {

constexpr int kCannotAddString = 191;
constexpr int kUnstorableNameString = 20110;
constexpr int kUnstorableBoxString = 20111;

// Why the catalogue refused the entry made for the image at path.
void ShowRefusal(pw::ui::MessageBoxes& messages, QWidget* owner, const std::string& path,
                 const CRasterCatalogueEntry& entry) {
    // An unstorable stored path is the reason given first; an entry whose stored path is fine is
    // refused over its box.
    if (!IsStorablePath(entry.GetStoredPath()))
        messages.ask(owner, kUnstorableNameString, {path, entry.GetStoredPath()});
    else
        messages.ask(owner, kUnstorableBoxString, {path});
}

} // namespace

std::string StoredPathInStyle(int style, std::string_view cataloguePath, const std::string& path,
                              bool& relative) {
    relative = false;
    switch (style) {
    case FullPathStyle:
        return path;
    case RelativePathStyle: {
        std::string stored = RelativePath(cataloguePath, path);
        // The entry counts as relative only when RelativePath changed the path; a path it returns
        // unchanged is stored as given, with relative false.
        relative = stored != path;
        return stored;
    }
    default:
        return std::string(catalogue::FileNameOf(path));
    }
}

int AddReferences(CatalogueDocuments& documents, const std::vector<std::string>& paths, int style,
                  int insertIndex, QWidget* owner, const std::function<void(int)>& progress) {
    CRasterCatalogue* catalogue = documents.Current();
    if (!catalogue)
        return 0;
    pw::ui::MessageBoxes& messages = documents.Messages();
    const VerifyBatch batch(documents);
    // After a refusal's reason: OK goes on with the next file, Cancel stops.
    const auto goOn = [&] {
        return messages.ask(owner, kCannotAddString, pw::ui::Buttons::OkCancel) ==
               pw::ui::Answer::Ok;
    };
    // Each new path is looked up among all the entries' at once, not
    // compared with every entry.
    std::unordered_set<std::string> present = FullPathKeys(*catalogue);
    int added = 0;
    for (const std::string& path : paths) {
        std::unique_ptr<CRasterImage> image;
        std::string key = PathIdentityKey(path);
        // Uniqueness is read from the key set, so VerifyImageKnownUnique shows the duplicate
        // message without scanning the entries; on success image holds the opened image whose
        // footprint gives the box below.
        if (!documents.VerifyImageKnownUnique(path, !present.contains(key), &image)) {
            if (!goOn())
                break;
            continue;
        }
        auto entry = std::make_unique<CRasterCatalogueEntry>();
        bool relative = false;
        entry->SetStoredPath(StoredPathInStyle(style, catalogue->GetPath(), path, relative));
        entry->relative = relative;
        entry->SetFullPath(path);
        entry->SetBox(image->GetFootprint().GetBoundingBox());
        if (!IsStorableEntry(*entry)) {
            ShowRefusal(messages, owner, path, *entry);
            if (!goOn())
                break;
            continue;
        }
        // A negative index, or one above the count, appends; an index equal to the count inserts
        // at the end.
        if (insertIndex >= 0 && insertIndex <= catalogue->GetCount())
            catalogue->InsertAt(insertIndex, std::move(entry));
        else
            catalogue->Add(std::move(entry));
        catalogue->SetModified(true);
        // The key joins the set, so a path given twice in paths is refused as a duplicate the
        // second time.
        present.insert(std::move(key));
        ++added;
        if (progress)
            progress(added);
    }
    return added;
}

} // namespace raster
