#include "plugin_source.h"

#include "host_stream.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_format.h"
#include "px_module.h"
#include "px_no_throw.h"
#include "px_repository.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// TIFF's ExtraSamples value of an alpha sample that is not premultiplied.
constexpr int32_t kUnassociatedAlpha = 2;
// Every tile buffer handed to a reader holds 128 x 128 pixels of up to four
// samples, whatever the reader claims to write.
constexpr uint64_t kTileBufferBytes = uint64_t(kPxTileSide) * kPxTileSide * 4;
// readTile numbers tiles with an int.
constexpr uint64_t kMostTiles = uint64_t(INT32_MAX) + 1;

// The reader of one file: owns the stream and the reader, keeps the module
// loaded, and remembers which output width the reader was last given.
// Every call into the module goes through here and fails, rather than
// throws, when the module breaks the rule that nothing crosses its boundary.
class PluginFile {
public:
    PluginFile(std::shared_ptr<PxModule> module, std::unique_ptr<HostStream> stream)
        : module_(std::move(module)), stream_(std::move(stream)) {}
    ~PluginFile() {
        if (reader_) {
            if (opened_)
                pxNoThrow(
                    [&] {
                        reader_->close();
                        return 0;
                    },
                    0);
            delete reader_;
        }
        stream_.reset();
        module_.reset(); // dlclose only after the reader is gone
    }

    bool open(PxFileAnalyzer* analyzer, int mode) {
        stream_->seek(0, 0);
        reader_ = pxNoThrow(
            [&] {
                return mode == 1 ? analyzer->createWriter(stream_.get())
                                 : analyzer->createReader(stream_.get());
            },
            nullptr);
        opened_ = reader_ && pxNoThrow([&] { return reader_->open(mode); }, 0);
        if (opened_) {
            PxAttributeValue budget{};
            budget.integer = int32_t(std::min<uint64_t>(pxMemoryBudget() / 1024, INT32_MAX));
            setAttribute(MemoryBudgetKilobytes, &budget);
        }
        return opened_;
    }

    // Sets ImageWidth when the reader was last given another width.
    void select(int32_t width) {
        if (width == selected_)
            return;
        PxAttributeValue slot{};
        slot.integer = width;
        setAttribute(ImageWidth, &slot);
        selected_ = width;
    }
    void noteSelected(int32_t width) { selected_ = width; }

    int32_t integer(int id, int32_t fallback) {
        PxAttributeValue slot{};
        return getAttribute(id, &slot) ? slot.integer : fallback;
    }
    int getAttribute(int id, void* value) {
        return pxNoThrow([&] { return reader_->getAttribute(id, value); }, 0);
    }
    int setAttribute(int id, const void* value) {
        return pxNoThrow([&] { return reader_->setAttribute(id, value); }, 0);
    }
    bool beginAccess() {
        return pxNoThrow([&] { return reader_->beginAccess(); }, 0) != 0;
    }
    void endAccess() {
        pxNoThrow(
            [&] {
                reader_->endAccess();
                return 0;
            },
            0);
    }
    bool readTile(int index, uint8_t* buffer) {
        return pxNoThrow([&] { return reader_->readTile(index, buffer); }, 0) == 1;
    }

private:
    std::shared_ptr<PxModule> module_;
    std::unique_ptr<HostStream> stream_;
    PxFileReader* reader_ = nullptr;
    bool opened_ = false;
    int32_t selected_ = INT32_MIN;
};

// Pixels of a plug-in file at one output width (-1 for full size), served
// from its 128 x 128 tiles. A request for all rows of a row of tiles is
// filled straight from the tiles; rows asked for fewer at a time come from
// a piece of the row of tiles held for the next requests, as many rows as
// fit a band buffer. No buffer of its own follows the image's width beyond
// that.
class PluginLevel : public ImageSource {
public:
    PluginLevel(std::shared_ptr<PluginFile> file, int32_t wanted, PxFileAnalyzer* analyzer)
        : file_(std::move(file)), wanted_(wanted), analyzer_(analyzer), tile_(kTileBufferBytes) {
        file_->select(wanted_);
        format_.size = {file_->integer(ImageWidth, 0), file_->integer(ImageLength, 0)};
        tilePixelBytes_ = file_->integer(SamplesPerPixel, 1);
        if (file_->integer(BitsPerSample, 8) != 8 || !describePixels() || !tilesAddressable())
            format_.size = {0, 0};
    }

    const char* formatName() const override {
        const char* name =
            pxNoThrow([&] { return analyzer_->formatName(); }, static_cast<const char*>(nullptr));
        return name ? name : "";
    }
    const char* encodingName() const override {
        file_->select(wanted_);
        PxAttributeValue slot{};
        if (!file_->getAttribute(Compression, &slot) || !slot.pointer)
            return "";
        return static_cast<const char*>(slot.pointer);
    }
    int getAttribute(int id, void* value) override {
        // The samples as presented, not as the reader's tiles hold them.
        if (hasPixels() && (id == SamplesPerPixel || id == ExtraSamples))
            return answerLayoutAttribute(format_, id, value);
        file_->select(wanted_);
        return file_->getAttribute(id, value);
    }
    int setAttribute(int id, const void* value) override {
        const int answered = file_->setAttribute(id, value);
        if (id == ImageWidth && answered)
            file_->noteSelected(static_cast<const PxAttributeValue*>(value)->integer);
        return answered;
    }

    std::shared_ptr<PxfRep> atWidth(int32_t width) override {
        if (!hasPixels() || width <= 0 || width >= format_.size.width)
            return nullptr;
        return pxNoThrow(
            [&]() -> std::shared_ptr<PxfRep> {
                auto level = std::make_shared<PluginLevel>(file_, width, analyzer_);
                file_->select(wanted_);
                if (!level->hasPixels() || level->format_.size.width >= format_.size.width)
                    return nullptr;
                return level;
            },
            nullptr);
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        return pxNoThrow([&] { return readRowsOfTiles(y, count, out); }, false);
    }

private:
    // One sample a pixel is grey, three or four are colour. A fourth sample
    // is alpha only when the reader answers ExtraSamples with TIFF's
    // unassociated alpha: the contract's ExtraSamples 1 says no more than
    // that a fourth byte follows the colours, which is how the MrSID and ECW
    // readers pad their pixels, and such a byte is dropped.
    bool describePixels() {
        if (tilePixelBytes_ == 1) {
            format_.pixelType = pxPixTypByte;
            format_.colorSpaceId = 3;
            return true;
        }
        if (tilePixelBytes_ != 3 && tilePixelBytes_ != 4)
            return false;
        const bool alpha =
            tilePixelBytes_ == 4 && file_->integer(ExtraSamples, 0) == kUnassociatedAlpha;
        format_.pixelType = alpha ? pxPixTypRgba : pxPixTypRgb;
        format_.colorSpaceId = 4;
        format_.extraSampleKind = alpha ? kUnassociatedAlpha : 0;
        return true;
    }

    uint64_t tilesAcross() const {
        return (uint64_t(std::max(0, format_.size.width)) + kPxTileSide - 1) / kPxTileSide;
    }
    bool tilesAddressable() const {
        const uint64_t down =
            (uint64_t(std::max(0, format_.size.height)) + kPxTileSide - 1) / kPxTileSide;
        return down == 0 || tilesAcross() <= kMostTiles / down;
    }

    bool readRowsOfTiles(int32_t y, int32_t count, uint8_t* out) {
        const uint64_t rowBytes = format_.rowBytes();
        for (int32_t done = 0; done < count;) {
            const int32_t row = y + done;
            const int32_t tileRow = row / kPxTileSide;
            const int32_t first = row % kPxTileSide;
            const auto rowsOfTiles = int32_t(std::min<int64_t>(
                kPxTileSide, int64_t(format_.size.height) - int64_t(tileRow) * kPxTileSide));
            const int32_t n = std::min(count - done, rowsOfTiles - first);
            if (!serveRows(tileRow, first, n, rowsOfTiles, out + uint64_t(done) * rowBytes))
                return false;
            done += n;
        }
        return true;
    }

    // Rows first to first + n - 1 of a row of tiles that has rowsOfTiles
    // rows inside the image.
    bool serveRows(int32_t tileRow, int32_t first, int32_t n, int32_t rowsOfTiles, uint8_t* out) {
        const uint64_t rowBytes = format_.rowBytes();
        if (tileRow == pieceTileRow_ && first >= pieceFirst_ &&
            first + n <= pieceFirst_ + pieceRows_) {
            std::memcpy(out, piece_.data() + uint64_t(first - pieceFirst_) * rowBytes,
                        uint64_t(n) * rowBytes);
            return true;
        }
        // A caller that takes as many rows as a piece could hold gets them
        // straight from the tiles.
        const int32_t pieceRows = pxBandRows(rowBytes, rowsOfTiles - first);
        if (pieceRows <= n)
            return readFromTiles(tileRow, first, n, out);
        pieceTileRow_ = -1;
        piece_.resize(uint64_t(pieceRows) * rowBytes);
        if (!readFromTiles(tileRow, first, pieceRows, piece_.data()))
            return false;
        pieceTileRow_ = tileRow;
        pieceFirst_ = first;
        pieceRows_ = pieceRows;
        std::memcpy(out, piece_.data(), uint64_t(n) * rowBytes);
        return true;
    }

    // Reads every tile of a row of tiles and copies rows first to first +
    // rows - 1 of them into out, rows of the image one after another.
    bool readFromTiles(int32_t tileRow, int32_t first, int32_t rows, uint8_t* out) {
        file_->select(wanted_);
        if (!file_->beginAccess())
            return false;
        const uint64_t across = tilesAcross();
        const uint64_t rowBytes = format_.rowBytes();
        const int samples = format_.samples();
        const uint64_t tileRowBytes = uint64_t(kPxTileSide) * uint64_t(tilePixelBytes_);
        bool ok = true;
        for (uint64_t tx = 0; ok && tx < across; ++tx) {
            ok = file_->readTile(int(uint64_t(tileRow) * across + tx), tile_.data());
            const uint64_t x0 = tx * kPxTileSide;
            const auto width =
                int32_t(std::min<uint64_t>(kPxTileSide, uint64_t(format_.size.width) - x0));
            for (int32_t r = 0; ok && r < rows; ++r)
                copyPixels(tile_.data() + uint64_t(first + r) * tileRowBytes,
                           out + uint64_t(r) * rowBytes + x0 * uint64_t(samples), width);
        }
        file_->endAccess();
        return ok;
    }

    void copyPixels(const uint8_t* tilePixels, uint8_t* out, int32_t count) const {
        const int samples = format_.samples();
        if (samples == tilePixelBytes_) {
            std::memcpy(out, tilePixels, size_t(count) * size_t(samples));
            return;
        }
        for (int32_t x = 0; x < count; ++x)
            std::memcpy(out + size_t(x) * size_t(samples),
                        tilePixels + size_t(x) * size_t(tilePixelBytes_), size_t(samples));
    }

    std::shared_ptr<PluginFile> file_;
    int32_t wanted_;
    PxFileAnalyzer* analyzer_;
    int32_t tilePixelBytes_ = 0; // as the reader's tiles hold a pixel
    std::vector<uint8_t> tile_;
    std::vector<uint8_t> piece_; // rows of one row of tiles, rowBytes each
    int32_t pieceTileRow_ = -1, pieceFirst_ = 0, pieceRows_ = 0;
};

} // namespace

std::shared_ptr<ImageSource> openPluginSource(const std::string& path, const char* formatName,
                                              int mode) {
    if (!pxRep)
        return nullptr;
    return pxNoThrow(
        [&]() -> std::shared_ptr<ImageSource> {
            for (const auto& service : pxRep->fileServices()) {
                auto stream = std::make_unique<HostStream>(path);
                stream->open(0);
                stream->seek(0, 0);
                if (pxNoThrow([&] { return service.analyzer->identify(stream.get(), formatName); },
                              0) != 2)
                    continue;
                auto file = std::make_shared<PluginFile>(service.module, std::move(stream));
                if (!file->open(service.analyzer, mode))
                    return nullptr;
                auto source = std::make_shared<PluginLevel>(file, -1, service.analyzer);
                if (!formatName && !source->hasPixels())
                    return nullptr;
                return source;
            }
            return nullptr;
        },
        nullptr);
}
