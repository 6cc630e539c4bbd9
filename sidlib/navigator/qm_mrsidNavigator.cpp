/*
 * Holds a level and a region on it, moved and resized through the placement functions. Zooming
 * scales the region's centre by a power of two and re-centres a region of the same size there
 * before changing the level. A decode sizes the scene and brackets the work with beginDecode and
 * endDecode. Under the lock it makes the region decoder on first use, configures it and runs
 * initialize, decode and finish, finishing even when a step throws.
 */
#include "qm_mrsidNavigator.h"

#include "qm_exception.h"
#include "qm_imageDecoder.h"
#include "qm_mrsidImage.h"
#include "qm_rectanglePlacement.h"
#include "qm_sceneBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <mutex>

namespace Quillmark {

namespace {

// Region sizes always fit: they come from Dimensions and the image's size.
Dimensions sizeOf(const SupportRectangle& region) {
    return {int32_t(region.width()), int32_t(region.height())};
}

bool fitsCoordinate(int64_t value) {
    return std::llabs(value) <= std::numeric_limits<int32_t>::max();
}

// A centre coordinate scaled by 2^steps; doubling stops once it leaves the
// 32-bit range, which placing the region then refuses. Halving truncates
// toward zero after each step.
int64_t scaledCentre(int64_t centre, int64_t steps) {
    // Doubling stops right after the centre passes the 32-bit range, still far inside 64 bits, so
    // placeRectangle sees an out-of-range value rather than a wrapped one.
    for (; steps > 0 && centre != 0 && fitsCoordinate(centre); --steps)
        centre *= 2;
    // Halving -3 once gives -1, not -2, and a centre that reaches 0 stays 0.
    for (; steps < 0 && centre != 0; ++steps)
        centre /= 2;
    return centre;
}

} // namespace

MrSIDNavigator::MrSIDNavigator(MrSIDImage& image)
    : image_(image), level_(image.getNumLevels()),
      region_(placeRectangle(0, 0, image.dimensionsAtLevel(level_), 0)),
      ownCallbacks_(new QM_DefaultCallbacks) {
    // Assigned here rather than in the initialiser list because callbacks_ is declared before
    // ownCallbacks_, which would not yet exist there.
    callbacks_ = ownCallbacks_;
}

MrSIDNavigator::~MrSIDNavigator() {
    const std::lock_guard guard(lock_);
    regionDecoder_.reset();
}

void MrSIDNavigator::moveTo(int32_t x, int32_t y, int32_t anchor) {
    region_ = moveAnchorTo(region_, x, y, anchor);
}

void MrSIDNavigator::resize(int32_t width, int32_t height, int32_t anchor) {
    region_ = resizeAboutAnchor(region_, Dimensions(width, height), anchor);
}

void MrSIDNavigator::zoom(int32_t steps) {
    zoomBy(steps);
}

void MrSIDNavigator::setLevel(int32_t level) {
    zoomBy(int64_t(level_) - level);
}

void MrSIDNavigator::zoomBy(int64_t steps) {
    const int64_t coarsest = image_.getNumLevels();
    // Bounds the new level to minimumLevel..coarsest: at level -99 a zoom of 5 becomes 1.
    if (level_ - steps < minimumLevel)
        steps = level_ - minimumLevel;
    else if (level_ - steps > coarsest)
        steps = level_ - coarsest;
    if (steps == 0)
        return;
    // For x0 10 and width 5 the centre is 12; one finer step gives 24, and re-centring width 5
    // there gives 21..25.
    const int64_t centreX = region_.x0() + region_.width() / 2;
    const int64_t centreY = region_.y0() + region_.height() / 2;
    // A centre beyond 32 bits throws here, before region_ or level_ change.
    const SupportRectangle centre = placeRectangle(
        scaledCentre(centreX, steps), scaledCentre(centreY, steps), Dimensions(1, 1), 0);
    region_ = resizeAboutAnchor(centre, sizeOf(region_), Anchor::centre);
    level_ = int32_t(std::max<int64_t>(level_ - steps, minimumLevel));
}

void MrSIDNavigator::decode(SceneBuffer& scene) {
    scene.setRegionSize(sizeOf(region_));
    try {
        scene.beginDecode();
        decodeLocked(scene);
    } catch (...) {
        try {
            scene.endDecode();
        } catch (...) {
            // The decode's own failure is the one to report.
        }
        throw;
    }
    scene.endDecode();
}

void MrSIDNavigator::decodeLocked(SceneBuffer& scene) {
    const std::lock_guard guard(lock_);
    if (!regionDecoder_)
        regionDecoder_ = image_.createRegionDecoder();
    if (!regionDecoder_)
        throw NullPointerException();
    RegionDecoder& decoder = *regionDecoder_;
    // Negative levels are magnified ones: they go only to a decoder that accepts magnification,
    // and no level goes to one that accepts no levels.
    if (decoder.acceptsLevel() && (level_ >= 0 || decoder.acceptsMagnification()))
        decoder.setLevel(level_);
    decoder.setRegion(region_);
    decoder.setCallbacks(callbacks_);
    try {
        decoder.initialize();
        decoder.decode(scene);
    } catch (...) {
        try {
            decoder.finish();
        } catch (...) {
            // The decode's own failure is the one to report.
        }
        throw;
    }
    decoder.finish();
}

void MrSIDNavigator::setProcessCallbacks(const CountedPointer<QM_ProcessCallbacks>& callbacks) {
    const std::lock_guard guard(lock_);
    if (callbacks)
        callbacks_ = callbacks;
    else
        callbacks_ = ownCallbacks_;
}

} // namespace Quillmark
