/*
 * Holds what all region decoders share: callbacks the decoder owns, a step that always throws, and
 * progress and interrupt checks made through whatever callbacks the decoder currently holds.
 */
#include "qm_imageDecoder.h"

#include "qm_exception.h"

namespace Quillmark {

namespace {
// Where the catalogue's "Unimplemented method" text places the step.
constexpr const char* sourceName = "qm_imageDecoder";
constexpr int unsupportedStepLine = 107;
} // namespace

RegionDecoder::RegionDecoder() : ownCallbacks_(new QM_DefaultCallbacks) {
    // The decoder starts out with its own default callbacks, so progress and interrupt checks have
    // callbacks to call until a caller hands it others.
    callbacks_ = ownCallbacks_;
}

RegionDecoder::~RegionDecoder() = default;

void RegionDecoder::unsupportedStep() {
    throw UnimplementedException(sourceName, unsupportedStepLine);
}

void RegionDecoder::reportProgress(float fraction) const {
    if (!callbacks_)
        throw NullPointerException();
    callbacks_->progress(fraction);
}

void RegionDecoder::stopWhenInterrupted() const {
    if (!callbacks_)
        throw NullPointerException();
    if (callbacks_->isInterrupted())
        throw Interrupt();
}

} // namespace Quillmark
