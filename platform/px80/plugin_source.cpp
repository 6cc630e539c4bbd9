#include "plugin_source.h"

#include "host_stream.h"
#include "px_attributes.h"
#include "px_file_analyzer.h"
#include "px_file_reader.h"
#include "px_module.h"
#include "px_repository.h"

#include <cstring>
#include <vector>

namespace {

// The reader of one file: owns the stream and the reader, keeps the module
// loaded, and remembers which output width the reader was last given.
class PluginFile {
public:
    PluginFile(std::shared_ptr<PxModule> module, std::unique_ptr<HostStream> stream)
        : module_(std::move(module)), stream_(std::move(stream)) {}
    ~PluginFile() {
        if (reader_) {
            if (opened_)
                reader_->close();
            delete reader_;
        }
        stream_.reset();
        module_.reset(); // dlclose only after the reader is gone
    }

    bool open(PxFileAnalyzer* analyzer, int mode) {
        stream_->seek(0, 0);
        reader_ = mode == 1 ? analyzer->createWriter(stream_.get())
                            : analyzer->createReader(stream_.get());
        opened_ = reader_ && reader_->open(mode);
        return opened_;
    }

    // Sets ImageWidth when the reader was last given another width.
    void select(int32_t width) {
        if (width == selected_)
            return;
        PxAttributeValue slot{};
        slot.integer = width;
        reader_->setAttribute(ImageWidth, &slot);
        selected_ = width;
    }
    void noteSelected(int32_t width) { selected_ = width; }

    int32_t integer(int id, int32_t fallback) {
        PxAttributeValue slot{};
        return reader_->getAttribute(id, &slot) ? slot.integer : fallback;
    }

    PxFileReader* reader() const { return reader_; }
    const std::shared_ptr<PxModule>& module() const { return module_; }

private:
    std::shared_ptr<PxModule> module_;
    std::unique_ptr<HostStream> stream_;
    PxFileReader* reader_ = nullptr;
    bool opened_ = false;
    int32_t selected_ = INT32_MIN;
};

// Pixels of a plug-in file at one output width (-1 for full size), served
// from 128 x 128 tiles read a row of tiles at a time.
class PluginLevel : public ImageSource {
public:
    PluginLevel(std::shared_ptr<PluginFile> file, int32_t wanted, PxFileAnalyzer* analyzer)
        : file_(std::move(file)), wanted_(wanted), analyzer_(analyzer) {
        file_->select(wanted_);
        format_.size = {file_->integer(ImageWidth, 0), file_->integer(ImageLength, 0)};
        const int32_t samples = file_->integer(SamplesPerPixel, 1);
        const int32_t bits = file_->integer(BitsPerSample, 8);
        if (bits != 8 || (samples != 1 && samples != 3 && samples != 4))
            return;
        format_.pixelType = samples == 1 ? 2 : samples;
        format_.colorSpaceId = samples == 1 ? 3 : 4;
        if (!pxBudgetedBytes(tilesAcross() * uint64_t(kPxTileSide) * samples, kPxTileSide))
            format_.size = {0, 0};
    }

    const char* formatName() const override {
        const char* name = analyzer_->formatName();
        return name ? name : "";
    }
    const char* encodingName() const override {
        file_->select(wanted_);
        PxAttributeValue slot{};
        if (!file_->reader()->getAttribute(Compression, &slot) || !slot.pointer)
            return "";
        return static_cast<const char*>(slot.pointer);
    }
    int getAttribute(int id, void* value) override {
        file_->select(wanted_);
        return file_->reader()->getAttribute(id, value);
    }
    int setAttribute(int id, const void* value) override {
        const int answered = file_->reader()->setAttribute(id, value);
        if (id == ImageWidth && answered)
            file_->noteSelected(static_cast<const PxAttributeValue*>(value)->integer);
        return answered;
    }

    std::shared_ptr<PxfRep> atWidth(int32_t width) override {
        if (!hasPixels() || width <= 0 || width >= format_.size.width)
            return nullptr;
        auto level = std::make_shared<PluginLevel>(file_, width, analyzer_);
        file_->select(wanted_);
        if (!level->hasPixels() || level->format_.size.width >= format_.size.width)
            return nullptr;
        return level;
    }

    bool readRows(int32_t y, int32_t count, uint8_t* out) override {
        const uint64_t rowBytes = format_.rowBytes();
        for (int32_t i = 0; i < count; ++i) {
            const int32_t row = y + i;
            if (row / kPxTileSide != cachedTileRow_ && !loadTileRow(row / kPxTileSide))
                return false;
            const uint64_t stride = tilesAcross() * uint64_t(kPxTileSide) * format_.samples();
            std::memcpy(out + uint64_t(i) * rowBytes, &band_[uint64_t(row % kPxTileSide) * stride],
                        rowBytes);
        }
        return true;
    }

private:
    uint64_t tilesAcross() const {
        return (uint64_t(format_.size.width) + kPxTileSide - 1) / kPxTileSide;
    }

    bool loadTileRow(int32_t tileRow) {
        cachedTileRow_ = -1;
        file_->select(wanted_);
        const uint64_t samples = uint64_t(format_.samples());
        const uint64_t across = tilesAcross();
        const uint64_t tileBytes = uint64_t(kPxTileSide) * kPxTileSide * samples;
        const uint64_t stride = across * kPxTileSide * samples;
        band_.resize(stride * kPxTileSide);
        tile_.resize(tileBytes);
        PxFileReader* reader = file_->reader();
        if (!reader->beginAccess())
            return false;
        bool ok = true;
        for (uint64_t tx = 0; ok && tx < across; ++tx) {
            ok = reader->readTile(static_cast<int>(uint64_t(tileRow) * across + tx), tile_.data());
            for (int r = 0; ok && r < kPxTileSide; ++r)
                std::memcpy(&band_[r * stride + tx * kPxTileSide * samples],
                            &tile_[r * kPxTileSide * samples], kPxTileSide * samples);
        }
        reader->endAccess();
        if (ok)
            cachedTileRow_ = tileRow;
        return ok;
    }

    std::shared_ptr<PluginFile> file_;
    int32_t wanted_;
    PxFileAnalyzer* analyzer_;
    std::vector<uint8_t> band_, tile_;
    int32_t cachedTileRow_ = -1;
};

} // namespace

std::shared_ptr<ImageSource> openPluginSource(const std::string& path, const char* formatName,
                                              int mode) {
    if (!pxRep)
        return nullptr;
    for (const auto& service : pxRep->fileServices()) {
        auto stream = std::make_unique<HostStream>(path);
        stream->open(0);
        stream->seek(0, 0);
        if (service.analyzer->identify(stream.get(), formatName) != 2)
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
}
