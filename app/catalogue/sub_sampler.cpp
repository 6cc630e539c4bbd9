#include "sub_sampler.h"

#include "catalogue_documents.h"
#include "raster_image.h"

namespace raster {
namespace {

constexpr int kNoDestinationString = 137;
constexpr int kCannotMakeDestinationString = 138;
constexpr int kCannotWriteString = 139;
constexpr int32_t kTileSize = 128;

class SubSampler final : public CatalogueTool {
public:
    SubSampler(double factor, CatalogueToolServices& services,
               const std::function<std::unique_ptr<SubSampleProgress>()>& makeProgress)
        : factor_(factor), services_(services), makeProgress_(makeProgress) {}

    int NoDestinationString() const override { return kNoDestinationString; }
    int CannotMakeDestinationString() const override { return kCannotMakeDestinationString; }
    int CannotWriteString() const override { return kCannotWriteString; }

    void Start(std::vector<std::unique_ptr<CRasterImage>>& images) override {
        if (makeProgress_)
            progress_ = makeProgress_();
        if (progress_)
            progress_->SetRange(static_cast<int>(images.size()));
    }
    void Naming(const CRasterImage& image) override {
        if (progress_)
            progress_->SetInputText(image.GetPath());
    }
    void Named(const std::string& outputPath) override {
        if (progress_)
            progress_->SetOutputText(outputPath);
    }
    // Pumped between images and between the row bands of the image being
    // written; a press holds for the rest of the run.
    bool PumpMessages() override {
        cancelled_ = cancelled_ || (progress_ && progress_->PumpMessages());
        return cancelled_;
    }
    OutputResult Write(CRasterImage& image, const std::string& outputPath,
                       const CatalogueToolChoices& choices) override {
        // A write the cancel button stops leaves no output and is no failure.
        // A failure is reported once, by the batch (139), unless the output
        // could not be created (128) or the input not read (127) first.
        const bool written =
            image.ConvertAndWrite(factor_, outputPath, kTileSize, false, choices.uncompressed,
                                  services_.messages, [this] { return PumpMessages(); }) ||
            cancelled_;
        if (cancelled_)
            return OutputResult::Cancelled;
        return written ? OutputResult::Written : OutputResult::Failed;
    }
    // The copy covers the ground of its source entry.
    CBoundingBox EntryBox(int index, const CRasterImage& image) const override {
        const CRasterCatalogue* current = services_.documents.Current();
        const CRasterCatalogueEntry* entry = current ? current->GetAt(index) : nullptr;
        return entry ? entry->GetBox() : image.GetFootprint().GetBoundingBox();
    }
    void Done(int done) override {
        if (progress_)
            progress_->SetPos(done);
    }
    void End() override { progress_.reset(); }

private:
    double factor_;
    CatalogueToolServices& services_;
    const std::function<std::unique_ptr<SubSampleProgress>()>& makeProgress_;
    std::unique_ptr<SubSampleProgress> progress_;
    bool cancelled_ = false;
};

} // namespace

ToolOutcome
SubSampleCatalogue(double factor, CatalogueToolChoices& choices, const std::string& searchPath,
                   CatalogueToolServices& services,
                   const std::function<std::unique_ptr<SubSampleProgress>()>& makeProgress,
                   std::vector<std::unique_ptr<CRasterImage>>& images) {
    if (!(factor >= kMinimumSubSampleFactor && factor <= kMaximumSubSampleFactor))
        return ToolOutcome::Refused;
    SubSampler tool(factor, services, makeProgress);
    return RunCatalogueTool(tool, choices, searchPath, services, images);
}

} // namespace raster
