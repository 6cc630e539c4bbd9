/*
 * Fits the bitonal merge into the catalogue tool batch: MergeCatalogue wraps the merge's settings
 * in a BitonalMerger and hands it to RunCatalogueTool, which calls its hooks. Begin makes the
 * progress object and Start finds every image's merge partners before any output is written. Write
 * merges one image into a tiled output, and End drops the progress object. NoProgress fills in
 * when no progress window is made, so the other hooks never have to check for one.
 */
#include "bitonal_merger.h"

#include "bitonal_merge.h"
#include "raster_image.h"

#include "string_table.h"

namespace raster {
namespace {

constexpr int kNoDestinationString = 131;
constexpr int kCannotMakeDestinationString = 132;
constexpr int kCannotWriteString = 135;
constexpr int kOverlapsString = 178;
constexpr int32_t kTileSize = 128;

// Stands in for a progress window when none is made.
class NoProgress final : public MergeProgress {
public:
    void SetImageText(const std::string&) override {}
    void SetPartnerText(const std::string&) override {}
    void SetStepText(const std::string&) override {}
    void SetStepRange(int) override {}
    void SetStepPos(int) override {}
    void SetOverallText(const std::string&) override {}
    void SetOverallRange(int) override {}
    void SetOverallPos(int) override {}
    // Never cancels, so a run without a window goes on to the end.
    bool PumpMessages() override { return false; }
    bool Cancelled() const override { return false; }
};

class BitonalMerger final : public CatalogueTool {
public:
    BitonalMerger(int foregroundIndex, CatalogueToolServices& services,
                  const std::function<std::unique_ptr<MergeProgress>()>& makeProgress)
        : foregroundIndex_(foregroundIndex), services_(services), makeProgress_(makeProgress) {}

    int NoDestinationString() const override { return kNoDestinationString; }
    int CannotMakeDestinationString() const override { return kCannotMakeDestinationString; }
    int CannotWriteString() const override { return kCannotWriteString; }

    void Begin() override {
        // makeProgress_ may be empty or may return null; either way progress_ is non-null
        // afterwards, which every later hook relies on, so Begin must run before them.
        if (makeProgress_)
            progress_ = makeProgress_();
        if (!progress_)
            progress_ = std::make_unique<NoProgress>();
    }
    void Preparing(int stringId) override {
        progress_->SetOverallText(std::string(pw::ui::loadString(stringId)));
    }
    void Start(std::vector<std::unique_ptr<CRasterImage>>& images) override {
        progress_->SetOverallText(std::string(pw::ui::loadString(kOverlapsString)));
        progress_->SetOverallRange(static_cast<int>(images.size()));
        FindMergePartners(images);
    }
    bool PumpMessages() override { return progress_->PumpMessages(); }
    OutputResult Write(CRasterImage& image, const std::string& outputPath,
                       const CatalogueToolChoices& choices) override {
        // A failure is reported once, by the batch (135), unless the output
        // could not be created (128) or an input not read (127) first.
        const bool ok = image.MergeBitonal(outputPath, kTileSize, choices.uncompressed,
                                           foregroundIndex_, *progress_, services_.messages);
        // A cancel reported by the progress object wins over the merge's own result.
        if (progress_->Cancelled())
            return OutputResult::Cancelled;
        return ok ? OutputResult::Written : OutputResult::Failed;
    }
    CBoundingBox EntryBox(int, const CRasterImage& image) const override {
        return image.GetFootprint().GetBoundingBox();
    }
    void Done(int done) override { progress_->SetOverallPos(done); }
    // Releasing progress_ here lets a later Begin make a fresh one.
    void End() override { progress_.reset(); }

private:
    int foregroundIndex_;
    CatalogueToolServices& services_;
    // A reference to the caller's function; it stays valid because MergeCatalogue's tool is a
    // local of that same call.
    const std::function<std::unique_ptr<MergeProgress>()>& makeProgress_;
    std::unique_ptr<MergeProgress> progress_;
};

} // namespace

ToolOutcome MergeCatalogue(int foregroundIndex, CatalogueToolChoices& choices,
                           const std::string& searchPath, CatalogueToolServices& services,
                           const std::function<std::unique_ptr<MergeProgress>()>& makeProgress,
                           std::vector<std::unique_ptr<CRasterImage>>& images) {
    BitonalMerger tool(foregroundIndex, services, makeProgress);
    return RunCatalogueTool(tool, choices, searchPath, services, images);
}

} // namespace raster
