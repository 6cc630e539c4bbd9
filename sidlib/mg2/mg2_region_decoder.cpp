/*
 * Decodes a region of a generation-2 image into a SceneBuffer one strip at a time. For each strip
 * a subband tree is built from the cloned level structure, its leaves are filled by
 * decodeSubbandLeaves with the block resume points kept in blocks_, the tree is synthesised, and
 * its root planes are imported into the scene as band-separated floats. next_ and overlap_ carry
 * the following strip's tree and the leaf rows both trees share, so only rows not yet held are
 * decoded. continuable_ and continuedLevel_ let a later decode at the same level pick up the rows
 * prepared below the last strip.
 */
#include "mg2_region_decoder.h"

#include "mg2_image.h"
#include "mg2_level_structure.h"
#include "qm_exception.h"
#include "qm_messageCatalogue.h"
#include "qm_pixelValue.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <vector>

namespace Quillmark {
namespace {

constexpr MessageCode kScaleOutOfRange = 0x100002c;

// The colour space in which the file's bands are stored.
int32_t storedColorSpace(const ColorSpace& space) {
    if (space.is(ColorSpace::rgb))
        return ColorSpace::yiq;
    if (space.is(ColorSpace::cmyk))
        return ColorSpace::yiqk;
    return space.code();
}

// n at the level: halved with the ceiling per positive level, doubled per
// magnified one.
int32_t sideAtLevel(int64_t n, int32_t level) {
    // Example: n 5 at level 2 gives 3, then 2; at level -1 it gives 10. Halving stops at 1, and
    // doubling past the 32-bit limit throws.
    for (int32_t i = 0; i < level && n > 1; ++i)
        n = (n + 1) / 2;
    for (int32_t i = 0; i > level; --i) {
        n *= 2;
        if (n > std::numeric_limits<int32_t>::max())
            throw InvalidArgumentException(lookupMessage(kScaleOutOfRange));
    }
    return int32_t(n);
}

// The result may be empty (x0 > x1 or y0 > y1), which holdsPixels detects.
PlainRectangle intersect(const PlainRectangle& a, const PlainRectangle& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

bool holdsPixels(const PlainRectangle& r) {
    return r.x0 <= r.x1 && r.y0 <= r.y1;
}

PlainRectangle plain(const SupportRectangle& r) {
    return {r.x0(), r.y0(), r.x1(), r.y1()};
}

// Sums are clamped to the 32-bit range, so a shift by a region origin cannot wrap.
PlainRectangle moved(const PlainRectangle& r, int64_t dx, int64_t dy) {
    const auto clamp = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                           std::numeric_limits<int32_t>::max()));
    };
    return {clamp(r.x0 + dx), clamp(r.y0 + dy), clamp(r.x1 + dx), clamp(r.y1 + dy)};
}

} // namespace

MG2RegionDecoder::MG2RegionDecoder(MG2Image& image)
    : image_(image), structure_(image.getMG2Levels()->clone()) {
    acceptsLevel_ = true;
    acceptsMagnification_ = true;
    decoderFlag_ = true;
    const ColorSpace space(storedColorSpace(image.colorSpace()));
    outputLayout_ = PixelLayout(PixelLayout::bandSeparated, space, SampleType::float32);
    outputLayout_.setRowAlignment(1);
    // A space that reports no bands takes the band count of the file's structure.
    outputLayout_.setBandCount(space.bandCount() > 0 ? space.bandCount() : structure_->bands());
    outputLayout_.setBitsPerSample(image.pixelLayout().bitsPerSample());
}

MG2RegionDecoder::~MG2RegionDecoder() = default;

void MG2RegionDecoder::initialize() {
    structure_->prepareForDecode();
}

bool MG2RegionDecoder::holdsDecodeState() const {
    return current_ || next_ || overlap_ || blocks_.size() > 0;
}

void MG2RegionDecoder::releaseTrees() {
    current_.reset();
    next_.reset();
    overlap_.reset();
}

void MG2RegionDecoder::finish() {
    // A decode that prepared the rows below keeps its trees and resume points for the next decode.
    if (!continuable_) {
        releaseTrees();
        blocks_.clear();
    }
    structure_->finishDecode();
    reportProgress(1.0f);
}

void MG2RegionDecoder::decode(SceneBuffer& scene) {
    const int32_t spaceBands = outputLayout_.colorSpace().bandCount();
    if (spaceBands > 0 && spaceBands != structure_->bands())
        throw Exception(lookupMessage(Message::unknownColorSpace));
    // Continuing needs the previous decode to have ended continuable at this level; the flag is
    // cleared at once, so a decode that throws leaves nothing to continue.
    const bool mayContinue = continuable_ && level_ == continuedLevel_;
    continuable_ = false;
    blocks_.resetCounts();
    progressBase_ = 0;

    // The scene takes the image's dynamic range unless the caller set one.
    const PixelValue props = image_.getPixelProps();
    // The scene's fields count as unset at FLT_MAX for the window and 0 for the level.
    if (props.window() != PixelValue::unsetWindow) {
        if (scene.sourceWindow() == FLT_MAX)
            scene.setSourceWindow(props.window());
        if (scene.sourceLevel() == 0)
            scene.setSourceLevel(props.level());
    }

    // clipped_ is the region in level coordinates limited to the image at this level; valid is the
    // same area shifted so the region's corner is 0, 0, as the scene's strips are. Example: region
    // x0 100 in an image 150 wide gives valid x 0 .. 49.
    const int32_t width = sideAtLevel(structure_->width(), level_);
    const int32_t height = sideAtLevel(structure_->height(), level_);
    clipped_ = intersect(plain(region_), {0, 0, width - 1, height - 1});
    const int64_t originX = region_.x0();
    const int64_t originY = region_.y0();
    const PlainRectangle valid = moved(clipped_, -originX, -originY);
    const PlainRectangle sceneRegion = plain(scene.region());
    const double sceneRows = double(scene.region().height());
    // A region whose first strip is the one the last decode prepared below
    // itself carries on with its trees and resume points.
    const PlainRectangle first =
        moved(intersect(plain(scene.stripRectangle()), valid), originX, originY);
    // Trees and resume points are kept only when the scene's first strip is exactly the tree the
    // last decode prepared; otherwise everything starts afresh.
    if (!(mayContinue && next_ && holdsPixels(first) && next_->rectangle() == first)) {
        releaseTrees();
        blocks_.clear();
    }
    // Stays empty unless the last strip prepares the rows below the region.
    PlainRectangle below{0, 0, -1, -1};

    while (scene.hasStripPixels()) {
        const PlainRectangle strip = plain(scene.stripRectangle());
        const PlainRectangle part = intersect(strip, valid);
        // Each strip's share of the scene's rows; these shares add up the progress over the
        // decode.
        stripShare_ = sceneRows > 0 ? float(double(strip.y1 - strip.y0 + 1) / sceneRows) : 0.0f;
        if (holdsPixels(clipped_) && holdsPixels(part)) {
            reportProgress(progressBase_);
            // The strip one step below, clipped to the scene and the image, in level coordinates;
            // when it holds pixels its tree is built ahead.
            const PlainRectangle nextStrip =
                intersect(moved(strip, 0, scene.rowsPerStrip()), sceneRegion);
            PlainRectangle next = moved(intersect(nextStrip, valid), originX, originY);
            // Magnified levels never prepare rows below.
            if (!holdsPixels(next) && level_ >= 0) {
                // The last strip: the first strip of a region like this one
                // directly below it is made ready.
                const PlainRectangle level = moved(part, originX, originY);
                // Example: 64 rows per strip and a last strip ending at row 127 of an image 1000
                // rows high give rows 128 .. 191 below. At the image's bottom y0 becomes height
                // and the rectangle is empty.
                const int64_t rows =
                    std::min<int64_t>(scene.rowsPerStrip(), valid.y1 - valid.y0 + 1);
                const auto last = int32_t(std::min<int64_t>(level.y1 + rows, height - 1));
                next = below = {level.x0, level.y1 + 1, level.x1, last}; // empty at the bottom
            }
            // position is the part's offset inside the scene's strip, where its samples land.
            decodeStrip(scene, moved(part, originX, originY), next,
                        SupportPoint(part.x0 - strip.x0, part.y0 - strip.y0, 0));
        }
        progressBase_ += stripShare_;
        scene.nextStrip();
    }
    // The next decode may continue only when the tree for the rows below was actually built.
    continuable_ = holdsPixels(below) && next_ && next_->rectangle() == below;
    continuedLevel_ = level_;
}

void MG2RegionDecoder::fillLeaves(Subband& tree) {
    decodeSubbandLeaves(tree, *structure_, level_, blocks_, callbacks_.get());
}

void MG2RegionDecoder::decodeStrip(SceneBuffer& scene, const PlainRectangle& strip,
                                   const PlainRectangle& next, const SupportPoint& position) {
    reportProgress(progressBase_);
    current_.reset();
    // When the previous strip prepared this rectangle, only leaf rows below the overlap are
    // decoded; the shared rows come from the overlap.
    if (next_ && next_->rectangle() == strip) {
        // The previous strip built this tree and kept what both share.
        current_ = std::move(next_);
        if (overlap_) {
            // difference needs the overlap to share each leaf's columns and first row, so the rest
            // holds the rows from the overlap's end down.
            std::unique_ptr<Subband> rest =
                Subband::difference(current_.get(), overlap_.get(), nullptr);
            fillLeaves(*rest);
            // The rest and the overlap together cover every leaf row.
            current_->copy(*rest, false);
            current_->copy(*overlap_, false);
        } else {
            fillLeaves(*current_);
        }
    } else {
        next_.reset();
        current_ = newSubbandTree(*structure_, strip, level_);
        fillLeaves(*current_);
    }
    overlap_.reset();
    // Progress within a strip: 40 % after the leaves are filled, 70 % after synthesis.
    reportProgress(progressBase_ + 0.4f * stripShare_);

    // Before synthesis, which consumes the children: what the next strip
    // needs again.
    if (holdsPixels(next)) {
        // overlap_ takes copies of the leaf samples both trees cover; it is null when the trees
        // share nothing at their deepest low-low leaf.
        next_ = newSubbandTree(*structure_, next, level_);
        overlap_ = Subband::intersect(current_.get(), next_.get(), nullptr);
    }
    current_->synthesize(callbacks_.get());
    reportProgress(progressBase_ + 0.7f * stripShare_);

    // The planes are one block: band i lies i planes after band 0.
    const Subband& root = *current_;
    // Entry i of the band map is the float offset of band min(i, bandCount - 1), so extra bands of
    // the output space repeat the last tree band. Example: planes of 1000 floats, 3 bands and a
    // 4-band space give 0, 1000, 2000, 2000. The offsets must fit in 32 bits.
    const int64_t plane = root.planeStride();
    if (plane * root.bandCount() > std::numeric_limits<int32_t>::max())
        throw InvalidArgumentException(lookupMessage(kScaleOutOfRange));
    std::vector<int32_t> map(
        std::size_t(std::max(outputLayout_.colorSpace().bandCount(), root.bandCount())));
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = int32_t(std::min<int64_t>(int64_t(i), root.bandCount() - 1) * plane);
    PixelLayout layout = outputLayout_;
    layout.setBandMap(map.data());
    scene.importSamples(root.plane(0), Dimensions(root.width(), root.height()),
                        int64_t(root.width()) * int64_t(sizeof(float)), layout, position);
}

} // namespace Quillmark
