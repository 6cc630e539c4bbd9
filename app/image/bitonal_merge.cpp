#include "bitonal_merge.h"

#include "cancellable_rows.h"
#include "image_file_open.h"
#include "merge_progress.h"
#include "raster_image.h"
#include "unread_input.h"

#include "message_boxes.h"
#include "pxf_bitwise.h"
#include "string_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kAllOverlapsString = 153;
constexpr int kReadingInputString = 154;
constexpr int kReadingPartnerString = 155;
constexpr int kTargetRegionString = 156;
constexpr int kPartnerRegionString = 157;
constexpr int kMergingString = 158;
constexpr int kSavingString = 159;

constexpr int kStepsPerPartner = 5;
constexpr int kBitonalSpace = 1;

// Map distances become pixels by truncation; a quotient a hair below a whole
// number (the rounding of the map units) counts as that number.
constexpr double kPixelSlack = 1e-6;

int32_t pixelsOf(double distance, double pixelSize) {
    const double pixels = std::trunc(distance / pixelSize + kPixelSlack);
    if (!(pixels > 0))
        return 0;
    return pixels < double(std::numeric_limits<int32_t>::max())
               ? int32_t(pixels)
               : std::numeric_limits<int32_t>::max();
}

// The overlap box in one image's pixels, clamped to the image; empty when
// nothing of it lies inside.
PixelWindow windowIn(const CRasterImage& image, const CBoundingBox& overlap) {
    const CBoundingBox box = image.GetFootprint().GetBoundingBox();
    const double sizeX = std::fabs(image.GetPixelSizeX());
    const double sizeY = std::fabs(image.GetPixelSizeY());
    if (!(sizeX > 0) || !(sizeY > 0))
        return {};
    PixelWindow window;
    window.x = std::min(pixelsOf(overlap.minX - box.minX, sizeX), image.GetWidth());
    window.y = std::min(pixelsOf(box.maxY - overlap.maxY, sizeY), image.GetHeight());
    window.width =
        std::min(pixelsOf(overlap.maxX - overlap.minX, sizeX), image.GetWidth() - window.x);
    window.height =
        std::min(pixelsOf(overlap.maxY - overlap.minY, sizeY), image.GetHeight() - window.y);
    return window;
}

bool isEmpty(const PixelWindow& window) {
    return window.width <= 0 || window.height <= 0;
}

// One partner's contribution: the partner's window, scaled to the target's
// window by the nearest pixel when their sizes differ, combined with the
// target's bits there.
struct PartnerRows {
    std::shared_ptr<PxfRep> source;
    MergeRegion region;
    StoredBitOp op{};
    std::vector<int32_t> columns; // partner bit of each target column, when scaled
    std::vector<uint8_t> rows;    // partner rows read
    std::vector<uint8_t> scaled;  // one scaled row
    int32_t loadedRow = -1;       // the partner row in `rows` when scaled
};

// The target window's bits of one output row combined with the partner's
// bits from srcBit of src.
void combineInto(const PartnerRows& p, const uint8_t* src, uint64_t srcBit, uint8_t* row) {
    combineBits(p.op.combine, p.op.invertSource, src, srcBit, row, uint64_t(p.region.target.x),
                uint64_t(p.region.target.width));
}

// Nearest source index of each of `out` pixels over `in` pixels.
std::vector<int32_t> nearestMap(int32_t out, int32_t in) {
    std::vector<int32_t> map(static_cast<size_t>(out));
    for (int32_t d = 0; d < out; ++d)
        map[size_t(d)] =
            std::min<int32_t>(in - 1, int32_t(std::floor((d + 0.5) * double(in) / double(out))));
    return map;
}

// The image's rows with every partner's region combined in, pulled band by
// band: only the rows being written and one band of each partner are held.
class MergedRows final : public PxfRep {
public:
    MergedRows(std::shared_ptr<PxfRep> base, Pxf::BitOp op)
        : PxfRep(base->format()), base_(std::move(base)), op_(op) {}

    void add(std::shared_ptr<PxfRep> source, const MergeRegion& region) {
        PartnerRows partner;
        partner.op = storedBitOp(op_, source->format().photometric, format_.photometric);
        partner.source = std::move(source);
        partner.region = region;
        if (region.partner.width != region.target.width)
            partner.columns = nearestMap(region.target.width, region.partner.width);
        partners_.push_back(std::move(partner));
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        if (!base_->readRows(y, count, out))
            return false;
        for (PartnerRows& partner : partners_)
            if (!combine(partner, y, count, out))
                return false;
        return true;
    }

private:
    bool combine(PartnerRows& p, int32_t y, int32_t count, uint8_t* out) {
        const PixelWindow& t = p.region.target;
        const PixelWindow& s = p.region.partner;
        const int32_t first = std::max(y, t.y);
        const int32_t end = std::min(y + count, t.y + t.height);
        if (first >= end)
            return true;
        const uint64_t rowBytes = format_.rowBytes();
        const uint64_t partnerRowBytes = p.source->format().rowBytes();
        if (s.height == t.height && s.width == t.width) {
            // Same pixel size: the partner's rows in one read, bits shifted.
            p.rows.resize(uint64_t(end - first) * partnerRowBytes);
            if (!p.source->readRows(s.y + (first - t.y), end - first, p.rows.data()))
                return false;
            for (int32_t r = first; r < end; ++r)
                combineInto(p, p.rows.data() + uint64_t(r - first) * partnerRowBytes, uint64_t(s.x),
                            out + uint64_t(r - y) * rowBytes);
            return true;
        }
        p.rows.resize(partnerRowBytes);
        p.scaled.resize((uint64_t(t.width) + 7) / 8);
        for (int32_t r = first; r < end; ++r) {
            const int32_t from =
                s.y + std::min<int32_t>(s.height - 1,
                                        int32_t(std::floor((r - t.y + 0.5) * double(s.height) /
                                                           double(t.height))));
            if (from != p.loadedRow) {
                p.loadedRow = -1;
                if (!p.source->readRows(from, 1, p.rows.data()))
                    return false;
                p.loadedRow = from;
            }
            const uint8_t* row = p.rows.data();
            if (p.columns.empty()) {
                combineInto(p, row, uint64_t(s.x), out + uint64_t(r - y) * rowBytes);
                continue;
            }
            std::fill(p.scaled.begin(), p.scaled.end(), 0);
            for (int32_t d = 0; d < t.width; ++d) {
                const int32_t bit = s.x + p.columns[size_t(d)];
                if (row[bit / 8] & (0x80 >> (bit % 8)))
                    p.scaled[size_t(d / 8)] |= uint8_t(0x80 >> (d % 8));
            }
            combineInto(p, p.scaled.data(), 0, out + uint64_t(r - y) * rowBytes);
        }
        return true;
    }

    std::shared_ptr<PxfRep> base_;
    Pxf::BitOp op_;
    std::vector<PartnerRows> partners_;
};

std::string text(int id) {
    return std::string(pw::ui::loadString(id));
}

} // namespace

bool IsMergeable(const CRasterImage& image) {
    const PxFileDesc& input = image.InputDescriptor();
    return !image.GetPath().empty() && !input.isNull() && input.pixelType().code() == 1 &&
           input.colorSpace().id() == kBitonalSpace && image.IsGeoReferenced() &&
           image.GetRotation() == 0;
}

std::optional<MergeRegion> OverlapRegion(const CRasterImage& target, const CRasterImage& partner) {
    const CBoundingBox a = target.GetFootprint().GetBoundingBox();
    const CBoundingBox b = partner.GetFootprint().GetBoundingBox();
    const CBoundingBox overlap(std::max(a.minX, b.minX), std::max(a.minY, b.minY),
                               std::min(a.maxX, b.maxX), std::min(a.maxY, b.maxY));
    if (!(overlap.maxX > overlap.minX) || !(overlap.maxY > overlap.minY))
        return std::nullopt;
    MergeRegion region{windowIn(target, overlap), windowIn(partner, overlap)};
    if (isEmpty(region.target) || isEmpty(region.partner))
        return std::nullopt;
    return region;
}

void FindMergePartners(const std::vector<std::unique_ptr<CRasterImage>>& images) {
    std::vector<CRasterImage*> mergeable;
    std::vector<CBoundingBox> boxes;
    for (const auto& image : images) {
        image->Overlaps().clear();
        if (IsMergeable(*image)) {
            mergeable.push_back(image.get());
            boxes.push_back(image->GetFootprint().GetBoundingBox());
        }
    }
    // Pairs in this order leave every list in array order.
    for (size_t i = 0; i < mergeable.size(); ++i)
        for (size_t j = i + 1; j < mergeable.size(); ++j)
            if (boxes[i].Overlaps(boxes[j])) {
                mergeable[i]->Overlaps().push_back(mergeable[j]);
                mergeable[j]->Overlaps().push_back(mergeable[i]);
            }
}

bool CRasterImage::MergeBitonal(const std::string& outputPath, int32_t tileSize, bool uncompressed,
                                int foregroundIndex, MergeProgress& progress,
                                pw::ui::MessageBoxes& messages) {
    if (input_.isNull() && !OpenInput(path_))
        return ReportUnreadInput(path_, messages);
    // Grey, colour and rotated images are copied as they are.
    if (!IsMergeable(*this))
        return ConvertAndWrite(1.0, outputPath, tileSize, false, uncompressed, messages);
    if (!CreateTiffOutput(outputPath, tileSize, uncompressed, messages))
        return false;

    const int n = static_cast<int>(overlaps_.size());
    progress.SetImageText(path_);
    progress.SetPartnerText({});
    progress.SetStepRange(kStepsPerPartner * n);
    progress.SetOverallText(text(kAllOverlapsString));
    progress.SetStepText(text(kReadingInputString));

    UnreadInput unread;
    const Pxf base = unread.Watch(input_.getFilter(pxSizeFull), path_);
    if (base.isNull()) {
        output_.release();
        return false;
    }
    // The foreground's pixels of every sheet are kept: the black ones ("on")
    // by OR, the white ones by AND of the black.
    auto merged = std::make_shared<MergedRows>(base.rep(),
                                               foregroundIndex == 1 ? Pxf::BitOpOr : Pxf::BitOpAnd);
    // A cancel ends here: the output is dropped unwritten and the caller
    // finds the cancel flag.
    const auto stop = [&] {
        output_.release();
        return true;
    };
    for (int k = 0; k < n; ++k) {
        const CRasterImage& partner = *overlaps_[size_t(k)];
        const int s = kStepsPerPartner * k;
        progress.SetStepPos(s);
        if (progress.PumpMessages())
            return stop();
        progress.SetPartnerText(partner.GetPath());
        progress.SetStepText(text(kReadingPartnerString));
        // Read from the partner's own file, never from a merged output.
        const PxFileDesc file = OpenImageForReading(partner.GetPath());
        const bool bitonal = !file.isNull() && file.pixelType().code() == 1 &&
                             file.colorSpace().id() == kBitonalSpace;
        const Pxf rows = bitonal ? file.getFilter(pxSizeFull) : Pxf();
        progress.SetStepPos(s + 1);
        if (progress.PumpMessages())
            return stop();
        const std::optional<MergeRegion> region =
            rows.isNull() ? std::nullopt : OverlapRegion(*this, partner);
        if (region) {
            progress.SetStepText(text(kTargetRegionString));
            progress.SetStepPos(s + 2);
            if (progress.PumpMessages())
                return stop();
            progress.SetStepText(text(kPartnerRegionString));
            progress.SetStepPos(s + 3);
            if (progress.PumpMessages())
                return stop();
            progress.SetStepText(text(kMergingString));
            merged->add(unread.Watch(rows, partner.GetPath()).rep(), *region);
        }
        progress.SetStepPos(s + 4);
        if (progress.PumpMessages())
            return stop();
        progress.SetStepText({});
        progress.SetStepPos(s + 5);
    }
    if (n == 0) {
        progress.SetStepRange(1);
        progress.SetStepPos(1);
    }

    progress.SetOverallText(text(kSavingString));
    // A cancel between bands fails the write, which leaves no output.
    if (WriteOutput(CancellableRows(Pxf(merged), [&progress] { return progress.PumpMessages(); }),
                    outputPath, 1.0) ||
        progress.Cancelled())
        return true;
    return unread.Failed() ? unread.Report(messages) : false;
}
