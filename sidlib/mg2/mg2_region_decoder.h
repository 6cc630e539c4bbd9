#pragma once

#include "mg2_leaf_decoder.h"
#include "mg2_subband.h"
#include "qm_imageDecoder.h"
#include "qm_pixelLayout.h"
#include "qm_plainRectangle.h"
#include "qm_supportPoint.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class MG2Image;
class MG2LevelStructure;

// The region decoder of generation-2 images. A decode goes strip by strip
// of the scene: each strip's subband tree is filled with the coefficients
// the previous strip's tree did not hold (blocks resumed where they
// stopped), synthesised, and handed to the scene as band-separated float
// samples (YIQ for RGB images, YIQK for CMYK ones), which the scene
// converts into its own layout. After its last strip a decode makes the
// rows below ready (the tree and what it shares with the last one): a next
// region at the same level whose first strip is exactly those rows carries
// on from there, blocks resumed where they stopped, so rows of tiles decode
// like one region; any other region starts afresh.
class MG2RegionDecoder : public RegionDecoder {
public:
    // Reads the file through its own clone of the image's level structure.
    explicit MG2RegionDecoder(MG2Image& image);
    ~MG2RegionDecoder() override;

    // Opens the clone's stream when it is closed.
    void initialize() override;
    // Throws Exception (0x100000d) before decoding when the image's colour
    // space has another band count than the file; InvalidArgumentException
    // for magnified sizes beyond 31 bits; Interrupt when the callbacks ask
    // to stop; the exceptions of the tree, the structure and the blocks.
    void decode(SceneBuffer& scene) override;
    // Releases the trees and the resume points (unless kept for a region
    // continuing this one), closes the file unless the memory model keeps
    // it open and reports progress 1.
    void finish() override;

    const PixelLayout& outputLayout() const { return outputLayout_; }
    // What the last decode read (kept after finish).
    const MG2DecodedBlocks::Counts& decodedCounts() const { return blocks_.counts(); }
    // Whether anything of a decode is still held (trees, resume points).
    bool holdsDecodeState() const;

private:
    void decodeStrip(SceneBuffer& scene, const PlainRectangle& strip, const PlainRectangle& next,
                     const SupportPoint& position);
    void fillLeaves(Subband& tree);
    void releaseTrees();

    MG2DecodedBlocks blocks_;
    std::unique_ptr<Subband> current_;
    std::unique_ptr<Subband> next_;
    std::unique_ptr<Subband> overlap_;
    MG2Image& image_;
    PixelLayout outputLayout_;
    PlainRectangle clipped_;
    bool continuable_ = false; // the last decode made ready the rows below it
    int32_t continuedLevel_ = 0;
    float progressBase_ = 0;
    float stripShare_ = 0;
    std::unique_ptr<MG2LevelStructure> structure_;
};

} // namespace Quillmark
