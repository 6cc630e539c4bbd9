/*
 * Tests RegionDecoder's base behaviour through PlainDecoder, a subclass that does nothing and
 * exposes the protected reportProgress and stopWhenInterrupted. RecordingCallbacks records the
 * progress fractions it is given and answers an atomic interrupt flag. The tests check the
 * defaults, the exception from unsupportedStep, reporting to callbacks handed in along with their
 * reference count, and NullPointerException once the callbacks are cleared.
 */
#include "qm_exception.h"
#include "qm_imageDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace Quillmark {
namespace {

class PlainDecoder : public RegionDecoder {
public:
    void initialize() override {}
    void decode(SceneBuffer&) override {}
    void finish() override {}

    using RegionDecoder::reportProgress;
    using RegionDecoder::stopWhenInterrupted;
};

// Callbacks that record progress and answer a settable interrupt flag.
class RecordingCallbacks : public QM_ProcessCallbacks {
public:
    void progress(float fraction) override { fractions.push_back(fraction); }
    bool isInterrupted() override { return interrupted; }

    std::vector<float> fractions;
    std::atomic<bool> interrupted{false};
};

TEST(RegionDecoder, StartsAtLevelZeroWithAnEmptyRegionAndItsOwnCallbacks) {
    PlainDecoder decoder;
    EXPECT_EQ(decoder.level(), 0);
    EXPECT_EQ(decoder.region(), SupportRectangle(SupportPoint(0, 1, 0), SupportPoint(-1, 0, 0)));
    EXPECT_FALSE(decoder.acceptsLevel());
    EXPECT_FALSE(decoder.acceptsMagnification());
    ASSERT_FALSE(decoder.callbacks().isNull());
    EXPECT_NE(dynamic_cast<QM_DefaultCallbacks*>(decoder.callbacks().get()), nullptr);
    // The default callbacks do not report an interrupt, so the check passes.
    EXPECT_NO_THROW(decoder.stopWhenInterrupted());
}

TEST(RegionDecoder, TheUnsupportedStepThrowsWithItsPlace) {
    PlainDecoder decoder;
    try {
        decoder.unsupportedStep();
        FAIL() << "no exception";
    } catch (const UnimplementedException& e) {
        // The message includes the source location of the throw, so this expectation has to change
        // whenever that throw moves.
        EXPECT_STREQ(e.text(), "[4][2202]Unimplemented method - file:qm_imageDecoder line:107.");
    }
}

TEST(RegionDecoder, ReportsToTheCallbacksItIsHanded) {
    CountedPointer<RecordingCallbacks> callbacks(new RecordingCallbacks);
    {
        PlainDecoder decoder;
        decoder.setCallbacks(callbacks);
        // Two references: the test's pointer and the decoder's copy.
        EXPECT_EQ(callbacks.useCount(), 2);
        decoder.reportProgress(0.5f);
        EXPECT_EQ(callbacks->fractions, std::vector<float>{0.5f});
        EXPECT_NO_THROW(decoder.stopWhenInterrupted());
        callbacks->interrupted = true;
        // Setting the flag makes the next check throw Interrupt.
        EXPECT_THROW(decoder.stopWhenInterrupted(), Interrupt);
    }
    // The decoder was destroyed at the closing brace and released its reference.
    EXPECT_EQ(callbacks.useCount(), 1);
}

TEST(RegionDecoder, WithoutCallbacksReportingIsANullPointer) {
    PlainDecoder decoder;
    decoder.setCallbacks(CountedPointer<QM_ProcessCallbacks>());
    // With null callbacks, both reporting and the interrupt check throw instead of being skipped.
    EXPECT_THROW(decoder.reportProgress(1.0f), NullPointerException);
    EXPECT_THROW(decoder.stopWhenInterrupted(), NullPointerException);
}

} // namespace
} // namespace Quillmark
