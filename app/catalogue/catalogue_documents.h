#pragma once

#include "raster_catalogue.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CRasterImage;

namespace pw::ui {
class FileDialogs;
class MessageBoxes;
} // namespace pw::ui

namespace raster {

class RecentCatalogues;

// The open catalogue of the program and the operations that open, save and
// check it. Every message goes through the message boxes without an owner
// window; files are chosen through the file dialogs.
class CatalogueDocuments {
public:
    CatalogueDocuments(RecentCatalogues& recent, pw::ui::MessageBoxes& messages,
                       pw::ui::FileDialogs& dialogs);
    ~CatalogueDocuments();
    CatalogueDocuments(const CatalogueDocuments&) = delete;
    CatalogueDocuments& operator=(const CatalogueDocuments&) = delete;

    // The current catalogue; null when none is open.
    CRasterCatalogue* Current() const { return current_.get(); }
    // Deletes the current catalogue with all its entries.
    void CloseCurrent() { current_.reset(); }
    RecentCatalogues& Recent() const { return recent_; }
    pw::ui::MessageBoxes& Messages() const { return messages_; }

    // The paths of catalogues (opened, saved, browsed for) are made absolute
    // where they enter, against the working folder of that moment.

    // Asks to save unsaved changes first (119); then reads the file into
    // the current catalogue (made when there is none). A file that cannot be
    // read shows 120 and leaves no catalogue. False only when the user
    // cancelled or the save before it failed.
    bool OpenCatalogue(const std::string& path);
    // Asks for a file name (the catalogue's path proposed) and writes the
    // catalogue there. On failure (201) the catalogue keeps its path and its
    // modified flag and any old file is untouched. True when written.
    bool SaveCatalogueAs();
    // The open dialog for a catalogue file: true with the chosen path, else
    // false with path empty.
    bool BrowseForCatalogue(std::string& path);
    // Empties the current catalogue (made when there is none) and names it
    // with the placeholder of a new catalogue, which goes into the recent
    // list; the catalogue is not modified.
    void NewCatalogue();

    // Gives every entry an existing full path (searchPath: folders separated
    // by ';'); the first that cannot be found shows 122 and gives false.
    bool ResolveOnSearchPath(std::string_view searchPath);
    // True when the image may stand in the catalogue: its full path differs
    // from every entry's but the one at exclude (-1 for none) (else 188), it
    // opens (120), is georeferenced (189) and has the pixel type (190) and
    // colour space (203) of the first entry's image. The image, opened and
    // georeferenced, goes to opened when one is given and it passes.
    bool VerifyImage(const std::string& path, int exclude,
                     std::unique_ptr<CRasterImage>* opened = nullptr);
    // VerifyImage with the uniqueness of the path already known to the
    // caller (one lookup in FullPathKeys): false shows 188.
    bool VerifyImageKnownUnique(const std::string& path, bool unique,
                                std::unique_ptr<CRasterImage>* opened = nullptr);
    // Resolves every entry and verifies each one's image; stops at the first
    // failure with its message. True without a catalogue. progress gets the
    // number of entries verified after each one.
    bool VerifyCatalogue(std::string_view searchPath,
                         const std::function<void(int)>& progress = {});
    // One image per entry, opened from its full path. An entry that does not
    // open gets an empty path and asks whether to go on (198); one without
    // georeferencing stops with 133. True when all were opened or skipped.
    bool OpenCatalogueImages(std::vector<std::unique_ptr<CRasterImage>>& images);

private:
    struct FirstEntryFacts;

    // The checks of VerifyImage after the path's uniqueness.
    bool VerifyOpenedImage(const std::string& path, std::unique_ptr<CRasterImage>* opened);
    const FirstEntryFacts& FirstEntry();

    RecentCatalogues& recent_;
    pw::ui::MessageBoxes& messages_;
    pw::ui::FileDialogs& dialogs_;
    std::unique_ptr<CRasterCatalogue> current_;
    // While a batch runs: the first entry's image, opened once.
    std::unique_ptr<FirstEntryFacts> batchFirst_;
    int batches_ = 0;

    friend class VerifyBatch;
};

// Within its life, the documents open the first entry's image once for every
// comparison with it rather than once per image checked.
class VerifyBatch {
public:
    explicit VerifyBatch(CatalogueDocuments& documents);
    ~VerifyBatch();
    VerifyBatch(const VerifyBatch&) = delete;
    VerifyBatch& operator=(const VerifyBatch&) = delete;

private:
    CatalogueDocuments& documents_;
};

} // namespace raster
