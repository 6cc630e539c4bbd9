/*
 * Each stage of the fake decoder appends its name to the shared DecoderLog before checking whether
 * it should throw. decode also records the level, region, scene size and callbacks it was handed,
 * and the destructor counts destructions.
 */
#include "fake_region_decoder.h"

#include "qm_exception.h"
#include "qm_sceneBuffer.h"

namespace Quillmark::test {

FakeRegionDecoder::FakeRegionDecoder(DecoderLog& log, bool acceptsLevel, bool acceptsMagnification)
    : log_(log) {
    acceptsLevel_ = acceptsLevel;
    acceptsMagnification_ = acceptsMagnification;
    // level_ starts at ownLevel, so the logged level shows whether anything changed it before
    // decode.
    level_ = ownLevel;
}

FakeRegionDecoder::~FakeRegionDecoder() {
    ++log_.destroyed;
}

void FakeRegionDecoder::failAtStep(Step step) const {
    if (failAt == step)
        throw DataFormatException("fake decoder failure");
}

void FakeRegionDecoder::initialize() {
    log_.calls.push_back("initialize");
    failAtStep(Step::initialize);
}

void FakeRegionDecoder::decode(SceneBuffer& scene) {
    // The call is logged before the failure check, so a failing step still appears in calls.
    log_.calls.push_back("decode");
    log_.level = level_;
    log_.region = region_;
    log_.sceneSize = Dimensions(int32_t(scene.region().width()), int32_t(scene.region().height()));
    log_.sceneWasDecoding = scene.isDecoding();
    log_.callbacks = callbacks_.get();
    stopWhenInterrupted();
    reportProgress(1.0f);
    failAtStep(Step::decode);
}

void FakeRegionDecoder::finish() {
    log_.calls.push_back("finish");
    // finishFails throws ahead of the failAt check, so it wins when both are set.
    if (finishFails)
        throw IOException(IOException::kindClose);
    failAtStep(Step::finish);
}

} // namespace Quillmark::test
