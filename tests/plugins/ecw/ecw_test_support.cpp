/*
 * Helpers for the ECW reader tests. writeContainer stores an NcsTestImage's container bytes in a
 * temporary folder. bytesPerPixelOf gives the tile pixel size the reader serves.
 * expectedFullSizeTile rebuilds, from ncsTestSample, the tile the reader should serve when the
 * output is the image's own size.
 */
#include "ecw_test_support.h"

std::string writeContainer(const TempFolder& folder, const std::string& name,
                           const NcsTestImage& image) {
    return folder.write(name, ncsTestContainerBytes(image));
}

int bytesPerPixelOf(const NcsTestImage& image) {
    // One or two bands take one byte per pixel; three or more take four, the fourth being padding.
    return image.bands < 3 ? 1 : 4;
}

std::vector<uint8_t> expectedFullSizeTile(const NcsTestImage& image, int index) {
    const int bpp = bytesPerPixelOf(image);
    // Tiles per row, rounded up: 300 cells make 3, so index 4 starts at (128, 128).
    const uint32_t across = (image.width + kPxTileSide - 1) / kPxTileSide;
    const uint64_t x0 = uint64_t(index % across) * kPxTileSide;
    const uint64_t y0 = uint64_t(index / across) * kPxTileSide;
    // Zero-filled, so pixels past the image and the padding byte stay 0.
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
