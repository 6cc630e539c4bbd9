#include "raster_image.h"

#include "cancellable_rows.h"
#include "path_names.h"
#include "unread_input.h"
#include "world_file_output.h"

#include "file_commit.h"
#include "message_boxes.h"
#include "px_attributes.h"
#include "safe_file_writer.h"

#include <filesystem>
#include <optional>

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
    // The image and its world file are replaced together, once both are
    // complete, so that neither stands beside the other's predecessor.
    pw::FileCommit commit;
    std::optional<pw::SafeFileWriter> world;
    const std::array<std::string, 2> worldFiles = TiffWorldFileNames(outputPath);
    if (geoReferenced_) {
        const std::optional<std::string> text =
            WorldFileText(originX_, originY_, height_, factor, rotation_);
        if (text)
            world.emplace(worldFiles.front());
        if (!world || !world->write(*text)) {
            output_.release();
            return false;
        }
        commit.add(*world);
    }
    // The replaced image's world file, in either letter case, goes with it:
    // left beside the new image it would place it where the old one lay, or
    // stand as a stale copy beside the new world file. One that another
    // image beside it reads stays, as does the new world file under its
    // other name where the file system ignores letter case.
    if (catalogue::IsExistingFile(outputPath) &&
        (worldFileReaders_ ? worldFileReaders_ : TiffWorldFileReaders)(outputPath).images.empty()) {
        for (size_t k = world ? 1 : 0; k < worldFiles.size(); ++k) {
            std::error_code error;
            if (!world || !std::filesystem::equivalent(worldFiles[k], worldFiles.front(), error))
                commit.remove(worldFiles[k]);
        }
    }
    PxAttributeValue slot{};
    slot.pointer = &commit;
    const bool written =
        output_.setAttribute(pxOutputCommit, &slot) == 1 && output_.write(pixels, 0) == 1;
    output_.release();
    return written;
}
