#pragma once

#include "qm_countedPointer.h"
#include "qm_processCallbacks.h"
#include "qm_supportRectangle.h"

#include <cstdint>

namespace Quillmark {

class SceneBuffer;

// Decodes one rectangle of an image at one resolution level into a scene
// buffer; each image generation derives its own. The caller sets level,
// region and callbacks, then calls initialize, decode and finish; finish
// follows every initialize, also a failed one or a failed decode.
class RegionDecoder {
public:
    RegionDecoder();
    RegionDecoder(const RegionDecoder&) = delete;
    RegionDecoder& operator=(const RegionDecoder&) = delete;
    virtual ~RegionDecoder();

    // Prepares a decode of the current level and region.
    virtual void initialize() = 0;
    virtual void decode(SceneBuffer& scene) = 0;
    // Throws UnimplementedException; no decoder provides this step.
    [[noreturn]] virtual void unsupportedStep();
    virtual void finish() = 0;

    int32_t level() const { return level_; }
    void setLevel(int32_t level) { level_ = level; }
    // In pixels of the level.
    const SupportRectangle& region() const { return region_; }
    void setRegion(const SupportRectangle& region) { region_ = region; }
    const CountedPointer<QM_ProcessCallbacks>& callbacks() const { return callbacks_; }
    void setCallbacks(const CountedPointer<QM_ProcessCallbacks>& callbacks) {
        callbacks_ = callbacks;
    }

    // The decoder takes the caller's level; with magnification also the
    // negative ones.
    bool acceptsLevel() const { return acceptsLevel_; }
    bool acceptsMagnification() const { return acceptsMagnification_; }

protected:
    // Both throw NullPointerException when the decoder has no callbacks.
    void reportProgress(float fraction) const;
    // Throws Interrupt when the callbacks ask the decode to stop.
    void stopWhenInterrupted() const;

    CountedPointer<QM_ProcessCallbacks> callbacks_;
    // The decoder's own callbacks, which callbacks_ holds until the caller
    // hands it others.
    CountedPointer<QM_DefaultCallbacks> ownCallbacks_;
    int32_t level_ = 0;
    SupportRectangle region_;
    bool acceptsLevel_ = false;
    bool acceptsMagnification_ = false;
    // For the derived decoder's own use.
    bool decoderFlag_ = false;
};

} // namespace Quillmark
