/*
 * Drives MrSIDNavigator::decode against fake and probing RegionDecoders, and checks how a decode
 * runs through the calls they log. The fixture's DecodingImage builds a decoder only when a
 * navigator first decodes, and copies the fixture's settings into it at that moment, so each case
 * sets them before its first decode or builds a fresh navigator. The tests cover the region, level
 * and scene handed over, and the initialize, decode and finish order kept even on failure. They
 * also cover the scene always being ended, callbacks reaching the decoder, interrupts from another
 * thread, and a navigator lock that serialises decodes and is freed after each failure.
 */
#include "fake_region_decoder.h"
#include "qm_exception.h"
#include "qm_mrsidNavigator.h"
#include "qm_sceneBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace Quillmark::test {
namespace {

using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// Builds a rectangle from two inclusive corners at z 0, so (0, 0, 62, 37) is 63 by 38 pixels, the
// scene size the first test checks.
SupportRectangle rectangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {SupportPoint(x0, y0, 0), SupportPoint(x1, y1, 0)};
}

// A navigator over an image whose decoder logs into log and is shaped by
// the settings below before its first decode.
class NavigatorDecode : public ::testing::Test {
protected:
    // Called by the image's factory each time it builds a decoder; a null result stands for an
    // image that has no decoder. The failure settings are copied here, so changing failAt or
    // finishFails later does not reach a decoder that already exists.
    std::unique_ptr<RegionDecoder> makeDecoder() {
        if (!makesDecoders)
            return nullptr;
        auto decoder = std::make_unique<FakeRegionDecoder>(log, acceptsLevel, acceptsMagnification);
        decoder->failAt = failAt;
        decoder->finishFails = finishFails;
        return decoder;
    }

    // Decodes on another thread; false when it did not end in time, which a
    // lock left held would cause.
    bool decodesOnAnotherThread() {
        // Clears failAt so a decoder built during this call does not fail.
        failAt = FakeRegionDecoder::Step::none;
        auto done = std::async(std::launch::async, [this] {
            SceneBuffer scene{PixelLayout()};
            // Failures are swallowed: the result says only whether the decode ended, not whether
            // it succeeded.
            try {
                navigator.decode(scene);
            } catch (const Exception&) {
            }
        });
        return done.wait_for(10s) == std::future_status::ready;
    }

    // Declared before image and navigator so it outlives them and can still record the decoder's
    // destruction when the navigator goes.
    DecoderLog log;
    bool makesDecoders = true;
    bool acceptsLevel = true;
    bool acceptsMagnification = true;
    FakeRegionDecoder::Step failAt = FakeRegionDecoder::Step::none;
    bool finishFails = false;
    // The image is 1000 by 601 pixels over levels 0 to 4. The lambda reads the settings above each
    // time a decoder is made, not when the image is built.
    DecodingImage image{{.width = 1000, .height = 601, .levels = 4},
                        [this] { return makeDecoder(); }};
    // Built after image, which it refers to, and destroyed before it.
    MrSIDNavigator navigator{image};
    SceneBuffer scene{PixelLayout()};
};

TEST_F(NavigatorDecode, DecodesTheRegionIntoTheScene) {
    // At level 4 the region is 63 by 38, which is 1000/16 and 601/16 rounded up. Its top left
    // moves to (10, 20), so it ends at (72, 57).
    navigator.moveTo(10, 20, Anchor::topLeft);
    navigator.decode(scene);
    EXPECT_EQ(log.calls, (Calls{"initialize", "decode", "finish"}));
    EXPECT_EQ(log.region, rectangle(10, 20, 72, 57));
    EXPECT_EQ(log.level, 4);
    EXPECT_EQ(log.sceneSize, Dimensions(63, 38));
    EXPECT_TRUE(log.sceneWasDecoding);
    // The scene's own region starts at the origin, whatever image region was decoded into it.
    EXPECT_EQ(scene.region(), rectangle(0, 0, 62, 37));
    EXPECT_FALSE(scene.isDecoding());
    EXPECT_EQ(scene.finishedDecodes(), 1);
}

TEST_F(NavigatorDecode, TheDecoderIsMadeOnceAndDestroyedWithTheNavigator) {
    {
        MrSIDNavigator own(image);
        // No decoder is made until the first decode.
        EXPECT_EQ(image.created, 0);
        own.decode(scene);
        own.resize(10, 10, Anchor::centre);
        own.decode(scene);
        // The resize and the second decode reuse the first decoder rather than building another.
        EXPECT_EQ(image.created, 1);
        EXPECT_EQ(log.sceneSize, Dimensions(10, 10));
        EXPECT_EQ(log.destroyed, 0);
    }
    EXPECT_EQ(log.destroyed, 1);
}

TEST_F(NavigatorDecode, TheDecoderTakesTheLevelItAccepts) {
    // A level of 0 or more reaches the decoder only if it accepts levels. Level -1 needs both
    // flags; otherwise the decoder keeps its own level.
    const struct {
        bool acceptsLevel, acceptsMagnification;
        int32_t navigatorLevel, decoderLevel;
    } cases[] = {
        {false, false, 2, FakeRegionDecoder::ownLevel},
        {true, false, 2, 2},
        {true, false, 0, 0},
        {true, false, -1, FakeRegionDecoder::ownLevel},
        {true, true, -1, -1},
        {false, true, -1, FakeRegionDecoder::ownLevel},
    };
    // Each case builds a fresh navigator, and with it a fresh decoder holding this case's flags;
    // the shared log's level is overwritten each time.
    for (const auto& c : cases) {
        acceptsLevel = c.acceptsLevel;
        acceptsMagnification = c.acceptsMagnification;
        MrSIDNavigator own(image);
        own.moveTo(0, 0, Anchor::centre);
        own.setLevel(c.navigatorLevel);
        own.decode(scene);
        EXPECT_EQ(log.level, c.decoderLevel)
            << c.acceptsLevel << c.acceptsMagnification << " at " << c.navigatorLevel;
    }
}

TEST_F(NavigatorDecode, AFailureFinishesEndsTheSceneAndFreesTheLock) {
    using Step = FakeRegionDecoder::Step;
    const struct {
        Step step;
        bool finishFails;
        Calls calls;
    } cases[] = {
        {Step::initialize, false, {"initialize", "finish"}},
        {Step::decode, false, {"initialize", "decode", "finish"}},
        {Step::finish, false, {"initialize", "decode", "finish"}},
        // A finish that fails after a failed decode does not hide its failure.
        {Step::decode, true, {"initialize", "decode", "finish"}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty log and a new navigator, so its decoder is built with
        // this case's failure settings.
        log = {};
        failAt = c.step;
        finishFails = c.finishFails;
        MrSIDNavigator own(image);
        SceneBuffer target{PixelLayout()};
        try {
            own.decode(target);
            ADD_FAILURE() << "no exception";
        } catch (const DataFormatException& e) {
            EXPECT_STREQ(e.text(), DataFormatException("fake decoder failure").text());
        }
        // A failed initialize skips decode, but finish still runs; every other failure leaves the
        // full sequence.
        EXPECT_EQ(log.calls, c.calls);
        EXPECT_FALSE(target.isDecoding());
        // The scene is ended exactly once, whichever step failed.
        EXPECT_EQ(target.finishedDecodes(), 1);
        // The decode below is checked only for ending in time; any exception it throws stays
        // unread in the future.
        failAt = Step::none;
        auto done = std::async(std::launch::async, [&own] {
            SceneBuffer other{PixelLayout()};
            own.decode(other);
        });
        EXPECT_EQ(done.wait_for(10s), std::future_status::ready) << "lock left held";
    }
}

TEST_F(NavigatorDecode, ASceneThatCannotBeginIsEndedWithoutDecoding) {
    // A band-separated scene cannot begin a decode, so the navigator throws before the decoder
    // logs even initialize.
    PixelLayout separated;
    separated.setOrganisation(PixelLayout::bandSeparated);
    SceneBuffer target{separated};
    EXPECT_THROW(navigator.decode(target), Exception);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_FALSE(target.isDecoding());
}

TEST_F(NavigatorDecode, AnImageWithoutADecoderIsANullPointer) {
    // With no decoder the decode throws NullPointerException and leaves the scene idle.
    makesDecoders = false;
    EXPECT_THROW(navigator.decode(scene), NullPointerException);
    EXPECT_FALSE(scene.isDecoding());
    // Restored before a decode on another thread. That decode must end in time and log all three
    // steps, so the failed attempt left the lock free and did not prevent a later decoder from
    // being built.
    makesDecoders = true;
    EXPECT_TRUE(decodesOnAnotherThread());
    EXPECT_EQ(log.calls, (Calls{"initialize", "decode", "finish"}));
}

// Global because the interrupt test is a plain function pointer with no context; any non-zero
// value asks to stop.
std::atomic<int> stopRequested{0};
int stopWhenRequested() {
    return stopRequested;
}

TEST_F(NavigatorDecode, TheDefaultCallbacksCanInterrupt) {
    navigator.decode(scene);
    // Without handed callbacks, the decoder is given the navigator's own default ones.
    EXPECT_EQ(log.callbacks, &navigator.defaultCallbacks());
    stopRequested = 1;
    navigator.defaultCallbacks().setInterruptTest(stopWhenRequested);
    EXPECT_THROW(navigator.decode(scene), Interrupt);
    // Even an interrupted decode ends with finish.
    EXPECT_EQ(log.calls.back(), "finish");
    stopRequested = 0;
    // Clearing the flag lets the same navigator decode again.
    EXPECT_NO_THROW(navigator.decode(scene));
}

// Callbacks steered from another thread.
class FlagCallbacks : public QM_ProcessCallbacks {
public:
    void progress(float fraction) override { last = fraction; }
    bool isInterrupted() override {
        asked = true;
        return interrupted;
    }
    // Atomic because another thread sets interrupted while a decode polls it. last starts at -1 so
    // that a report of 1.0 can be told from no report at all.
    std::atomic<float> last{-1};
    std::atomic<bool> asked{false};
    std::atomic<bool> interrupted{false};
};

TEST_F(NavigatorDecode, HandedCallbacksReachTheDecoder) {
    CountedPointer<FlagCallbacks> callbacks(new FlagCallbacks);
    navigator.setProcessCallbacks(callbacks);
    navigator.decode(scene);
    EXPECT_EQ(log.callbacks, callbacks.get());
    // The last progress report of a completed decode is 1.0.
    EXPECT_EQ(callbacks->last, 1.0f);
    callbacks->interrupted = true;
    EXPECT_THROW(navigator.decode(scene), Interrupt);
    // An empty pointer returns the navigator to its default callbacks.
    navigator.setProcessCallbacks(CountedPointer<QM_ProcessCallbacks>());
    EXPECT_NO_THROW(navigator.decode(scene));
    EXPECT_EQ(log.callbacks, &navigator.defaultCallbacks());
}

// A decoder that asks to stop until it is told to, signalling that it runs.
class WaitingDecoder : public RegionDecoder {
public:
    void initialize() override {}
    // Sets running before polling, so the test raises the interrupt only once the decode is under
    // way.
    void decode(SceneBuffer&) override {
        running = true;
        // The deadline bounds the loop: an interrupt that never arrives ends as a
        // DataFormatException, which fails the test instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Called on each pass so that an interrupt raised on the other thread is noticed; the
            // test expects the decode to end with Interrupt.
            stopWhenInterrupted();
            std::this_thread::yield();
        }
        throw DataFormatException("never interrupted");
    }
    void finish() override {}
    std::atomic<bool>& running;
    explicit WaitingDecoder(std::atomic<bool>& running) : running(running) {}
};

TEST(NavigatorInterrupt, AnInterruptFromAnotherThreadEndsARunningDecode) {
    std::atomic<bool> running{false};
    DecodingImage image({}, [&running] { return std::make_unique<WaitingDecoder>(running); });
    MrSIDNavigator navigator(image);
    CountedPointer<FlagCallbacks> callbacks(new FlagCallbacks);
    navigator.setProcessCallbacks(callbacks);
    auto decode = std::async(std::launch::async, [&navigator] {
        SceneBuffer scene{PixelLayout()};
        navigator.decode(scene);
    });
    // Spins until the decoder runs, so the interrupt is raised during the decode and not before it
    // starts.
    while (!running)
        std::this_thread::yield();
    callbacks->interrupted = true;
    // get rethrows the exception raised on the decoding thread.
    EXPECT_THROW(decode.get(), Interrupt);
}

// What the decoders of one image saw: how many decodes ran at once, and a
// plain count that is a data race unless decodes are serialised.
struct OverlapCount {
    std::atomic<int> active{0};
    std::atomic<int> mostAtOnce{0};
    // Counted in initialize, which runs once per decode; unserialised decodes would increment it
    // from two threads at once.
    int decodes = 0;
};

class OverlapProbe : public RegionDecoder {
public:
    explicit OverlapProbe(OverlapCount& count) : count_(count) {}
    void initialize() override { ++count_.decodes; }
    void decode(SceneBuffer&) override {
        // The loop raises mostAtOnce to now unless a value at least as large is already there. A
        // failed exchange reloads most, and the condition is tested again.
        const int now = ++count_.active;
        int most = count_.mostAtOnce;
        while (now > most && !count_.mostAtOnce.compare_exchange_weak(most, now)) {
        }
        // Holding the decode for a millisecond widens the window in which an overlapping decode
        // would be counted.
        std::this_thread::sleep_for(1ms);
        --count_.active;
    }
    void finish() override {}

private:
    OverlapCount& count_;
};

TEST(NavigatorThreads, DecodesThroughOneNavigatorNeverOverlap) {
    OverlapCount count;
    DecodingImage image({}, [&count] { return std::make_unique<OverlapProbe>(count); });
    MrSIDNavigator navigator(image);
    constexpr int perThread = 20;
    // Both threads wait here so their decodes start together and contend for the navigator.
    std::latch start(2);
    const auto work = [&navigator, &start] {
        start.arrive_and_wait();
        for (int i = 0; i < perThread; ++i) {
            SceneBuffer scene{PixelLayout()};
            navigator.decode(scene);
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    // A peak of one shows the decodes were serialised, and 40 initializes show that every decode
    // ran.
    EXPECT_EQ(count.mostAtOnce, 1);
    EXPECT_EQ(count.decodes, 2 * perThread);
    // Both threads share the single decoder the navigator built.
    EXPECT_EQ(image.created, 1);
}

} // namespace
} // namespace Quillmark::test
