/*
 * Tests a reentrant Mutex, a CriticalSection driven by free functions, and the interlocked changes
 * of a ReferenceCount. Failures surface as Exception objects, which failureOf turns into their
 * text so each test can compare the exact message or the marker "no failure". The ownership tests
 * need a second thread. The close test uses a std::mutex and condition variable handshake so that
 * the close is attempted while the other thread certainly holds the Mutex.
 */
#include "qm_exception.h"
#include "qm_mutex.h"
#include "qm_osWrappers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Quillmark {
namespace {

// Runs the operation and answers the text of any Exception it throws, or an empty string when that
// text is null, or "no failure" when it returns normally; other exception types pass through to
// the test.
std::string failureOf(auto operation) {
    try {
        operation();
    } catch (const Exception& e) {
        return e.text() ? e.text() : "";
    }
    return "no failure";
}

TEST(Mutex, IsReentrantForItsOwner) {
    Mutex mutex;
    EXPECT_EQ(mutex.lock(), 0);
    EXPECT_EQ(mutex.lock(), 0);
    mutex.unlock();
    mutex.unlock();
    // Two locks need two unlocks, so the third unlock finds the Mutex unowned and must throw.
    EXPECT_EQ(failureOf([&] { mutex.unlock(); }), "Could not unlock mutex");
}

TEST(Mutex, UnlockByAnotherThreadFails) {
    Mutex mutex;
    mutex.lock();
    std::string failure;
    // The unlock runs on a fresh thread that never locked, so it must fail; the owner then unlocks
    // it itself before the Mutex is destroyed.
    std::thread([&] { failure = failureOf([&] { mutex.unlock(); }); }).join();
    EXPECT_EQ(failure, "Could not unlock mutex");
    mutex.unlock();
}

TEST(Mutex, CloseTwiceDoesNothingTheSecondTime) {
    Mutex mutex;
    mutex.close();
    EXPECT_EQ(failureOf([&] { mutex.close(); }), "no failure");
    EXPECT_EQ(failureOf([&] { mutex.lock(); }), "Could not lock mutex");
    EXPECT_EQ(failureOf([&] { mutex.unlock(); }), "Could not unlock mutex");
}

TEST(Mutex, CloseWhileAnotherThreadOwnsItFails) {
    Mutex mutex;
    std::mutex step;
    std::condition_variable stepped;
    int stage = 0;
    // The owner locks the Mutex before it sets stage 1, so once the main thread sees stage 1 the
    // Mutex is owned, and it stays owned until stage 2.
    std::thread owner([&] {
        mutex.lock();
        std::unique_lock hold(step);
        stage = 1;
        stepped.notify_all();
        stepped.wait(hold, [&] { return stage == 2; });
        mutex.unlock();
    });
    {
        std::unique_lock hold(step);
        stepped.wait(hold, [&] { return stage == 1; });
    }
    // Closing fails while another thread owns the Mutex; after the owner unlocks and is joined,
    // the same close succeeds.
    EXPECT_EQ(failureOf([&] { mutex.close(); }), "Could not close mutex");
    {
        std::lock_guard hold(step);
        stage = 2;
    }
    stepped.notify_all();
    owner.join();
    EXPECT_EQ(failureOf([&] { mutex.close(); }), "no failure");
}

// Counted without atomics: only mutual exclusion keeps the totals right.
TEST(Mutex, SerialisesThreads) {
    Mutex mutex;
    CriticalSection section;
    initCriticalSection(&section);
    long byMutex = 0;
    long bySection = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                mutex.lock();
                // Nested locking under contention checks that reentrancy still holds while other
                // threads are waiting.
                mutex.lock();
                ++byMutex;
                mutex.unlock();
                mutex.unlock();
                enterCriticalSection(&section);
                enterCriticalSection(&section);
                ++bySection;
                leaveCriticalSection(&section);
                leaveCriticalSection(&section);
            }
        });
    for (auto& thread : threads)
        thread.join();
    deleteCriticalSection(&section);
    // 8 threads times 2000 rounds gives 16000 for each counter.
    EXPECT_EQ(byMutex, 16000);
    EXPECT_EQ(bySection, 16000);
}

TEST(ReferenceCount, InterlockedChangesAnswerTheNewValue) {
    ReferenceCount count(1);
    EXPECT_EQ(interlockedIncrement(&count), 2);
    EXPECT_EQ(interlockedDecrement(&count), 1);
    EXPECT_EQ(interlockedDecrement(&count), 0);
}

} // namespace
} // namespace Quillmark
