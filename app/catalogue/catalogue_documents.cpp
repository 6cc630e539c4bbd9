/*
 * Keeps the program's single open catalogue and runs its open, save, new and verify steps, keeping
 * the recent list in step with the files on disk. Every image check goes through
 * VerifyOpenedImage, which compares the image with the facts of the first entry's image.
 * FirstEntry caches those facts in batchFirst_. VerifyBatch objects count nesting in batches_, so
 * while any is alive the first entry is opened once; the cache is dropped when the outermost batch
 * ends or, outside a batch, after each comparison.
 */
#include "catalogue_documents.h"

#include "catalogue_paths.h"
#include "path_names.h"
#include "raster_image.h"
#include "recent_catalogues.h"

#include "file_dialogs.h"
#include "message_boxes.h"
#include "string_table.h"

#include "ascii_case.h"

#include <unordered_set>

namespace raster {
namespace {

using pw::ui::Answer;
using pw::ui::Buttons;

constexpr int kSaveBeforeOpenString = 119;
constexpr int kCannotOpenString = 120;
constexpr int kOtherFolderString = 121;
constexpr int kNotOnSearchPathString = 122;
constexpr int kNoGeoReferenceStopString = 133;
constexpr int kCatalogueFilterString = 114;
constexpr int kSaveTitleString = 148;
constexpr int kNewCatalogueString = 150;
constexpr int kDuplicateString = 188;
constexpr int kNoGeoReferenceString = 189;
constexpr int kPixelTypeString = 190;
constexpr int kOpenContinueString = 198;
constexpr int kCannotSaveString = 201;
constexpr int kColourSpaceString = 203;
constexpr const char* kCatalogueExtension = "*.ric";

void forgetRecent(RecentCatalogues& recent, const std::string& path) {
    const int index = recent.FindRecent(path);
    if (index >= 0)
        recent.RemoveRecentAt(index);
}

// A path that names no file any more (or never did, like the placeholder
// of a new catalogue) leaves the recent list.
void forgetIfGone(RecentCatalogues& recent, const std::string& path) {
    if (!path.empty() && !catalogue::PathExists(path))
        forgetRecent(recent, path);
}

} // namespace

// What the comparison with the first entry needs of its image.
struct CatalogueDocuments::FirstEntryFacts {
    std::string path;
    bool usable = false; // opened and georeferenced
    int pixelType = 0;
    int colourSpace = 0;
};

CatalogueDocuments::CatalogueDocuments(RecentCatalogues& recent, pw::ui::MessageBoxes& messages,
                                       pw::ui::FileDialogs& dialogs)
    : recent_(recent), messages_(messages), dialogs_(dialogs) {}

CatalogueDocuments::~CatalogueDocuments() = default;

bool CatalogueDocuments::OpenCatalogue(const std::string& requested) {
    // Kept absolute: a folder picked later moves the working folder.
    const std::string path = AbsolutePath(requested);
    if (current_ && current_->IsModified()) {
        // Yes saves through the dialog and stops the open if that save fails or is cancelled; No
        // drops the changes; Cancel or any other answer stops.
        switch (messages_.ask(nullptr, kSaveBeforeOpenString, Buttons::YesNoCancel)) {
        case Answer::Yes:
            if (!SaveCatalogueAs())
                return false;
            break;
        case Answer::No:
            break;
        default:
            return false;
        }
    }
    const std::string oldPath = current_ ? current_->GetPath() : std::string();
    // The existing catalogue object is reused and renamed to the new path before reading.
    if (current_)
        current_->SetPath(path);
    else
        current_ = std::make_unique<CRasterCatalogue>(path);

    if (current_->ReadCatalogue()) {
        recent_.AddRecent(path);
        current_->SetModified(false);
        // When the old and new paths name different files, the old one leaves the recent list if
        // it no longer exists, such as the placeholder of a new catalogue.
        if (!NameOneFile(oldPath, path))
            forgetIfGone(recent_, oldPath);
        return true;
    }
    // The message shows the absolute path, not the one requested.
    messages_.ask(nullptr, kCannotOpenString, {path});
    current_->SetPath({});
    forgetRecent(recent_, path);
    current_.reset();
    return true;
}

bool CatalogueDocuments::SaveCatalogueAs() {
    if (!current_)
        return false;
    pw::ui::FileDialogRequest request;
    request.open = false;
    request.filter = std::string(pw::ui::loadString(kCatalogueFilterString));
    request.defaultSuffix = kCatalogueExtension;
    request.initialName = current_->GetPath();
    request.title = std::string(pw::ui::loadString(kSaveTitleString));
    request.overwritePrompt = true;
    const pw::ui::FileDialogResult chosen = dialogs_.run(request);
    // A cancelled dialog or an empty choice saves nothing and gives false.
    if (!chosen.accepted || chosen.paths.empty() || chosen.paths.front().empty())
        return false;
    const std::string path = AbsolutePath(chosen.paths.front());

    // Relative entries resolve against the catalogue's folder, so saving into another folder asks
    // first, and any answer but Yes leaves the catalogue unsaved.
    if (current_->HasRelativeEntries() &&
        !SamePathIgnoringCase(AbsoluteFolderOf(path), CatalogueFolder(*current_)) &&
        messages_.ask(nullptr, kOtherFolderString, Buttons::YesNo) != Answer::Yes)
        return false;

    // The old name leaves the recent list if it names no file; this happens before the write,
    // whether or not the write then succeeds.
    forgetIfGone(recent_, current_->GetPath());
    if (!current_->WriteCatalogue(path)) {
        messages_.ask(nullptr, kCannotSaveString, {path});
        return false;
    }
    current_->SetPath(path);
    recent_.AddRecent(path);
    current_->SetModified(false);
    return true;
}

bool CatalogueDocuments::BrowseForCatalogue(std::string& path) {
    pw::ui::FileDialogRequest request;
    request.open = true;
    request.filter = std::string(pw::ui::loadString(kCatalogueFilterString));
    request.defaultSuffix = kCatalogueExtension;
    request.initialName = current_ ? current_->GetPath() : std::string();
    request.fileMustExist = true;
    const pw::ui::FileDialogResult chosen = dialogs_.run(request);
    if (!chosen.accepted || chosen.paths.empty() || chosen.paths.front().empty()) {
        path.clear();
        return false;
    }
    path = AbsolutePath(chosen.paths.front());
    return true;
}

void CatalogueDocuments::NewCatalogue() {
    const std::string placeholder(pw::ui::loadString(kNewCatalogueString));
    if (current_) {
        current_->Clear();
        current_->SetPath(placeholder);
    } else {
        current_ = std::make_unique<CRasterCatalogue>(placeholder);
    }
    recent_.AddRecent(placeholder);
    current_->SetModified(false);
}

bool CatalogueDocuments::ResolveOnSearchPath(std::string_view searchPath) {
    if (!current_)
        return true;
    int unresolved = -1;
    if (::ResolveOnSearchPath(*current_, searchPath, &unresolved))
        return true;
    const CRasterCatalogueEntry* entry = current_->GetAt(unresolved);
    // When the unresolved index names no entry, the message gets an empty path.
    messages_.ask(nullptr, kNotOnSearchPathString, {entry ? entry->GetStoredPath() : ""});
    return false;
}

const CatalogueDocuments::FirstEntryFacts& CatalogueDocuments::FirstEntry() {
    const std::string& path = current_->GetAt(0)->GetFullPath();
    // Cached facts are reused only while they belong to the current first entry's path; a
    // different first entry opens its image again.
    if (batchFirst_ && batchFirst_->path == path)
        return *batchFirst_;
    auto facts = std::make_unique<FirstEntryFacts>();
    facts->path = path;
    CRasterImage image;
    if (image.OpenImage(path) && image.IsGeoReferenced()) {
        facts->usable = true;
        facts->pixelType = image.InputDescriptor().pixelType().code();
        facts->colourSpace = image.InputDescriptor().colorSpace().id();
    }
    // Outside a batch the facts serve this one comparison only.
    batchFirst_ = std::move(facts);
    const FirstEntryFacts& result = *batchFirst_;
    return result;
}

bool CatalogueDocuments::VerifyOpenedImage(const std::string& path,
                                           std::unique_ptr<CRasterImage>* opened) {
    auto image = std::make_unique<CRasterImage>();
    if (!image->OpenImage(path)) {
        messages_.ask(nullptr, kCannotOpenString, {path});
        return false;
    }
    if (!image->IsGeoReferenced()) {
        messages_.ask(nullptr, kNoGeoReferenceString, {path});
        return false;
    }
    // Compared only with a first entry that has a full path; the first image added to an empty
    // catalogue skips this check.
    if (current_ && current_->GetCount() > 0 && !current_->GetAt(0)->GetFullPath().empty()) {
        const FirstEntryFacts& first = FirstEntry();
        // A first entry that cannot be opened or is not georeferenced sets no rule, so every image
        // matches it.
        const bool matches =
            !first.usable || (image->InputDescriptor().pixelType().code() == first.pixelType &&
                              image->InputDescriptor().colorSpace().id() == first.colourSpace);
        if (!matches) {
            // With the pixel type equal, the mismatch lies in the colour space, so 203 is shown;
            // otherwise 190.
            const bool samePixelType =
                image->InputDescriptor().pixelType().code() == first.pixelType;
            messages_.ask(nullptr, samePixelType ? kColourSpaceString : kPixelTypeString, {path});
        }
        // Cleared before the possible false return, so a comparison outside a batch never leaves
        // facts behind.
        if (batches_ == 0)
            batchFirst_.reset();
        if (!matches)
            return false;
    }
    if (opened)
        *opened = std::move(image);
    return true;
}

bool CatalogueDocuments::VerifyImage(const std::string& path, int exclude,
                                     std::unique_ptr<CRasterImage>* opened) {
    return VerifyImageKnownUnique(path, IsPathUnique(current_.get(), path, exclude), opened);
}

bool CatalogueDocuments::VerifyImageKnownUnique(const std::string& path, bool unique,
                                                std::unique_ptr<CRasterImage>* opened) {
    if (!unique) {
        messages_.ask(nullptr, kDuplicateString, {path});
        return false;
    }
    return VerifyOpenedImage(path, opened);
}

bool CatalogueDocuments::VerifyCatalogue(std::string_view searchPath,
                                         const std::function<void(int)>& progress) {
    if (!current_)
        return true;
    if (!ResolveOnSearchPath(searchPath))
        return false;
    // Uniqueness by a set of path keys: every pair is compared once, not
    // every entry with every other one.
    std::unordered_set<std::string> seen;
    seen.reserve(static_cast<size_t>(current_->GetCount()));
    const VerifyBatch batch(*this);
    for (int i = 0; i < current_->GetCount(); ++i) {
        const std::string path = current_->GetAt(i)->GetFullPath();
        // insert reports false when the key is already present; for example /a/x.tif and /A/X.TIF
        // share one key, so the second is refused.
        if (!seen.insert(PathIdentityKey(path)).second) {
            messages_.ask(nullptr, kDuplicateString, {path});
            return false;
        }
        if (!VerifyOpenedImage(path, nullptr))
            return false;
        if (progress)
            progress(i + 1);
    }
    return true;
}

bool CatalogueDocuments::OpenCatalogueImages(std::vector<std::unique_ptr<CRasterImage>>& images) {
    images.clear();
    if (!current_)
        return true;
    // All images are made before any is opened, so images[i] always belongs to entry i, even when
    // the loop stops early and later images stay unopened.
    for (int i = 0; i < current_->GetCount(); ++i)
        images.push_back(std::make_unique<CRasterImage>());
    for (int i = 0; i < current_->GetCount(); ++i) {
        CRasterImage& image = *images[static_cast<size_t>(i)];
        const std::string& path = current_->GetAt(i)->GetFullPath();
        if (!image.OpenImage(path)) {
            // The empty path marks this entry's image as skipped.
            image.SetPath({});
            if (messages_.ask(nullptr, kOpenContinueString, {path}, Buttons::YesNo) != Answer::Yes)
                return false;
            continue;
        }
        if (!image.IsGeoReferenced()) {
            messages_.ask(nullptr, kNoGeoReferenceStopString, {path});
            return false;
        }
    }
    return true;
}

VerifyBatch::VerifyBatch(CatalogueDocuments& documents) : documents_(documents) {
    // Batches may nest; the counter keeps the cache alive until the outermost batch ends.
    ++documents_.batches_;
}

VerifyBatch::~VerifyBatch() {
    // Only the last batch to end drops the cached first-entry facts.
    if (--documents_.batches_ == 0)
        documents_.batchFirst_.reset();
}

} // namespace raster
