#include "raster_image.h"

#include "cancellable_rows.h"
#include "path_names.h"
#include "unread_input.h"
#include "world_file_output.h"

#include "file_commit.h"
#include "message_boxes.h"
#include "px_attributes.h"
#include "safe_file_writer.h"

#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

class CancellableRep final : public PxfRep {
public:
    CancellableRep(std::shared_ptr<PxfRep> source, std::function<bool()> cancelled)
        : PxfRep(source->format()), source_(std::move(source)), cancelled_(std::move(cancelled)) {}

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        return !cancelled_() && source_->readRows(y, count, out);
    }

private:
    std::shared_ptr<PxfRep> source_;
    std::function<bool()> cancelled_;
};

constexpr int kCannotCreateOutputString = 128;

bool hasTransparencyIndex(const PxFileDesc& input) {
    PxAttributeValue slot{};
    return input.getAttribute(TransparencyIndex, &slot) == 1;
}

// CCITT G4 codes one-bit data only, so an input that is converted to RGB
// for its transparency cannot use it.
const char* outputEncoding(const PxFileDesc& input, bool uncompressed) {
    if (uncompressed)
        return "UNCOMPRESSED";
    if (input.colorSpace() == csBitonal && !hasTransparencyIndex(input))
        return "CCITT G4 2D";
    return "MACPAINT PACKBITS";
}

// True when the user may write the file (and so replace or remove it).
bool MayChange(const std::string& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

} // namespace

Pxf CancellableRows(const Pxf& source, std::function<bool()> cancelled) {
    if (source.isNull() || !cancelled)
        return source;
    return Pxf(std::make_shared<CancellableRep>(source.rep(), std::move(cancelled)));
}

bool CRasterImage::CreateTiffOutput(const std::string& outputPath, int32_t tileSize,
                                    bool uncompressed, pw::ui::MessageBoxes& messages) {
    PxFileDesc output;
    // An image named as its own world file would be replaced by it.
    if (!IsOwnWorldFile(outputPath))
        output = PxFileDesc(outputPath.c_str(), "TIFF", 1);
    if (!output.isValid()) {
        messages.ask(nullptr, kCannotCreateOutputString, {outputPath});
        return false;
    }
    output_ = output;

    PxAttributeValue orientation{};
    input_.getAttribute(Orientation, &orientation);
    output_.setAttribute(Orientation, &orientation);
    PxAttributeValue tile{};
    tile.integer = tileSize;
    output_.setAttribute(TileWidth, &tile);
    output_.setAttribute(TileLength, &tile);
    output_.setEncoding(outputEncoding(input_, uncompressed));
    return true;
}

bool CRasterImage::ConvertAndWrite(double factor, const std::string& outputPath, int32_t tileSize,
                                   bool quality, bool uncompressed, pw::ui::MessageBoxes& messages,
                                   const std::function<bool()>& cancelled) {
    if (input_.isNull() && !OpenInput(path_))
        return ReportUnreadInput(path_, messages);
    if (!CreateTiffOutput(outputPath, tileSize, uncompressed, messages))
        return false;

    const bool scaled = factor > 1.0;
    Pxf filter = input_.getFilter(pxSizeFull);
    if (hasTransparencyIndex(input_))
        filter = newPxfConvert(filter, csRgb, pxPixTypRgba, pxPixelNull);
    if (scaled)
        filter = newPxfScale(filter, 1 / factor, 1 / factor,
                             quality ? Pxf::QualityAverage : Pxf::QualityNearest);
    UnreadInput unread;
    if (WriteOutput(CancellableRows(unread.Watch(filter, path_), cancelled), outputPath,
                    scaled ? factor : 1.0))
        return true;
    return unread.Failed() ? unread.Report(messages) : false;
}

bool CRasterImage::WriteOutput(const Pxf& pixels, const std::string& outputPath, double factor) {
    // The image and its world files are replaced together, once all are
    // complete, so that none stands beside another's predecessor.
    const bool replacing = catalogue::IsExistingFile(outputPath);
    const TiffWorldFiles worldFiles = TiffWorldFilesOf(outputPath);
    pw::FileCommit commit;
    std::vector<std::unique_ptr<pw::SafeFileWriter>> worlds;
    std::vector<std::string> removals;
    if (geoReferenced_) {
        const std::optional<std::string> text =
            WorldFileText(originX_, originY_, height_, factor, rotation_);
        // Under the names its links lead to, the new image is placed by the
        // new world file, not by one of an image it replaces.
        std::vector<std::string> targets{worldFiles.written};
        targets.insert(targets.end(), worldFiles.linked.begin(), worldFiles.linked.end());
        for (const std::string& target : targets) {
            worlds.push_back(std::make_unique<pw::SafeFileWriter>(target));
            if (!text || !worlds.back()->write(*text)) {
                output_.release();
                return false;
            }
            commit.add(*worlds.back());
        }
    } else if (replacing) {
        removals.push_back(worldFiles.written);
        removals.insert(removals.end(), worldFiles.linked.begin(), worldFiles.linked.end());
    }
    // The replaced image's other world files go with it: left beside the
    // new image they would place it where the old one lay. One that another
    // image beside it reads stays.
    if (replacing)
        removals.insert(removals.end(), worldFiles.stale.begin(), worldFiles.stale.end());
    if (!removals.empty() &&
        !(worldFileReaders_ ? worldFileReaders_ : TiffWorldFileReaders)(outputPath).images.empty())
        removals.clear();
    for (const std::string& removal : removals) {
        // A world file is part of the output's name: one the user may not
        // change makes the output one that cannot be written.
        if (catalogue::PathExists(removal) && !MayChange(removal)) {
            output_.release();
            return false;
        }
        commit.remove(removal);
    }
    PxAttributeValue slot{};
    slot.pointer = &commit;
    const bool written =
        output_.setAttribute(pxOutputCommit, &slot) == 1 && output_.write(pixels, 0) == 1;
    output_.release();
    return written;
}
