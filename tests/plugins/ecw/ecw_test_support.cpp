#include "ecw_test_support.h"

#include <filesystem>

EcwReaderSession::EcwReaderSession(PxFileAnalyzer& analyzer, const std::string& path)
    : stream_(path) {
    stream_.open(0);
    reader_.reset(analyzer.createReader(&stream_));
    opened_ = reader_ && reader_->open(0);
}

std::optional<int32_t> EcwReaderSession::integer(int id) {
    PxAttributeValue slot{};
    if (!reader_->getAttribute(id, &slot))
        return std::nullopt;
    return slot.integer;
}

std::optional<float> EcwReaderSession::real(int id) {
    PxAttributeValue slot{};
    if (!reader_->getAttribute(id, &slot))
        return std::nullopt;
    return slot.real;
}

int EcwReaderSession::setWidth(int32_t width) {
    PxAttributeValue slot{};
    slot.integer = width;
    return reader_->setAttribute(ImageWidth, &slot);
}

std::vector<uint8_t> EcwReaderSession::tile(int index, int bytesPerPixel) {
    std::vector<uint8_t> bytes(size_t(bytesPerPixel) * kPxTileSide * kPxTileSide, 0xAB);
    if (!reader_->readTile(index, bytes.data()))
        return {};
    return bytes;
}

ProductModules::ProductModules(std::initializer_list<const char*> names) {
    for (const char* name : names)
        std::filesystem::create_symlink(productModulePath(name),
                                        folder_.path(std::string(name) + ".so"));
    session_.emplace(folder_.path());
}

std::string writeContainer(const TempFolder& folder, const std::string& name,
                           const NcsTestImage& image) {
    return folder.write(name, ncsTestContainerBytes(image));
}

int bytesPerPixelOf(const NcsTestImage& image) {
    return image.bands < 3 ? 1 : 4;
}

std::vector<uint8_t> expectedFullSizeTile(const NcsTestImage& image, int index) {
    const int bpp = bytesPerPixelOf(image);
    const uint32_t across = (image.width + kPxTileSide - 1) / kPxTileSide;
    const uint64_t x0 = uint64_t(index % across) * kPxTileSide;
    const uint64_t y0 = uint64_t(index / across) * kPxTileSide;
    std::vector<uint8_t> tile(size_t(bpp) * kPxTileSide * kPxTileSide, 0);
    for (int y = 0; y < kPxTileSide; ++y)
        for (int x = 0; x < kPxTileSide; ++x) {
            if (x0 + x >= image.width || y0 + y >= image.height)
                continue;
            uint8_t* out = &tile[(size_t(y) * kPxTileSide + x) * bpp];
            if (bpp == 1) {
                *out = ncsTestSample(image.seed, x0 + x, y0 + y, 0);
                continue;
            }
            for (uint32_t b = 0; b < 3; ++b)
                out[b] = ncsTestSample(image.seed, x0 + x, y0 + y, b);
        }
    return tile;
}
