#pragma once

#include "qm_countedPointer.h"
#include "qm_osWrappers.h"
#include "qm_processCallbacks.h"
#include "qm_supportRectangle.h"

#include <cstdint>
#include <memory>

namespace Quillmark {

class MrSIDImage;
class RegionDecoder;
class SceneBuffer;

// The caller's window on one image: a current level and a region in pixels
// of that level, which the caller moves, resizes and zooms, and decodes
// into scene buffers. The region decoder is made by the first decode and
// kept. Decodes from several threads are serialised by the navigator's
// lock; moving, resizing and zooming are not locked and must not run during
// a decode.
class MrSIDNavigator {
public:
    // The finest level a zoom reaches.
    static constexpr int32_t minimumLevel = -100;

    // At the image's coarsest level with the whole image as the region. The
    // image is not owned and outlives the navigator.
    explicit MrSIDNavigator(MrSIDImage& image);
    MrSIDNavigator(const MrSIDNavigator&) = delete;
    MrSIDNavigator& operator=(const MrSIDNavigator&) = delete;
    ~MrSIDNavigator();

    int32_t level() const { return level_; }
    // In pixels of the current level; its level coordinates are always 0.
    const SupportRectangle& region() const { return region_; }
    MrSIDImage& image() const { return image_; }

    // Moves the region, keeping its size, so that its anchor point lies at
    // (x, y).
    void moveTo(int32_t x, int32_t y, int32_t anchor);
    // Resizes the region about an anchor; negative sizes throw
    // GeometryException.
    void resize(int32_t width, int32_t height, int32_t anchor);
    // Zooms by steps levels (positive: finer) about the region's centre,
    // keeping the region's size, within minimumLevel and the coarsest level;
    // a zoom that this bounds to nothing changes nothing. A centre beyond
    // the 32-bit range throws GeometryException and changes nothing.
    void zoom(int32_t steps);
    // Zooms to that level.
    void setLevel(int32_t level);

    // Decodes the region at the level into the scene, whose region becomes
    // the region's size. The region decoder's exceptions pass on after its
    // finish and the end of the scene's decode; a decoder that the image
    // cannot make throws NullPointerException.
    void decode(SceneBuffer& scene);

    // The callbacks the decodes report to and ask whether to stop; null
    // returns to the navigator's own. Waits for a running decode.
    void setProcessCallbacks(const CountedPointer<QM_ProcessCallbacks>& callbacks);
    // The navigator's own callbacks, whose functions the caller may set.
    QM_DefaultCallbacks& defaultCallbacks() const { return *ownCallbacks_; }

private:
    void zoomBy(int64_t steps);
    void decodeLocked(SceneBuffer& scene);

    MrSIDImage& image_;
    int32_t level_;
    SupportRectangle region_;
    std::unique_ptr<RegionDecoder> regionDecoder_;
    CriticalSection lock_;
    CountedPointer<QM_ProcessCallbacks> callbacks_;
    CountedPointer<QM_DefaultCallbacks> ownCallbacks_;
};

} // namespace Quillmark
