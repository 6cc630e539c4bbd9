/*
 * Tests SharedBytes, a reference-counted holder of a heap byte array. Copies and assignments share
 * the array and raise its count. release drops one holder's share, empties that holder and answers
 * how many holders remain, so 0 means this holder was the last. The tests check the count across
 * self-assignment, reset and concurrent copying.
 */
#include "qm_exception.h"
#include "qm_sharedBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quillmark {
namespace {

// Only the first of the 16 bytes gets fill and the rest are zero; the tests read index 0 only.
uint8_t* newArray(uint8_t fill = 0) {
    return new uint8_t[16]{fill};
}

TEST(SharedBytes, SelfAssignmentKeepsTheCount) {
    SharedBytes a(newArray());
    SharedBytes& alias = a;
    a = alias;
    SharedBytes b(a);
    b = a; // already shares the array
    // Two holders share one array, so b's release leaves 1 and a's release leaves 0.
    EXPECT_EQ(b.release(), 1);
    EXPECT_EQ(a.release(), 0);
}

TEST(SharedBytes, ReleaseEmptiesAndCounts) {
    SharedBytes empty;
    EXPECT_TRUE(empty.isNull());
    // An empty holder has nothing to release and answers 0.
    EXPECT_EQ(empty.release(), 0);

    SharedBytes first(newArray(7));
    SharedBytes second(first);
    EXPECT_EQ(*second.at(0), 7);
    EXPECT_EQ(first.release(), 1);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(*second.at(0), 7);
    EXPECT_EQ(second.release(), 0);
    EXPECT_EQ(second.release(), 0);
    // A released holder can share again.
    SharedBytes third(newArray(3));
    first = third;
    EXPECT_EQ(*first.at(0), 3);
}

TEST(SharedBytes, ResetAdoptsOrEmpties) {
    uint8_t* array = newArray(5);
    SharedBytes holder(array);
    SharedBytes other(holder);
    holder.reset(array); // already held: nothing happens
    EXPECT_EQ(holder.at(0), array);
    holder.reset(nullptr);
    EXPECT_TRUE(holder.isNull());
    // holder has dropped its share, so other is the last holder and its release answers 0.
    EXPECT_EQ(other.release(), 0);
    holder.reset(newArray(9));
    EXPECT_EQ(*holder.at(0), 9);
}

TEST(SharedBytes, AtOnAnEmptyHolderThrows) {
    SharedBytes empty;
    EXPECT_THROW(empty.at(0), NullPointerException);
}

// Eight threads copy and release shares of one array; the array goes
// exactly once (a second free or a leak shows under the sanitizers).
TEST(SharedBytes, ConcurrentCopiesFreeTheArrayOnce) {
    constexpr int threads = 8;
    constexpr int rounds = 2000;
    for (int trial = 0; trial < 10; ++trial) {
        SharedBytes origin(newArray(1));
        // Each worker gets its own seed copy; releasing origin leaves exactly the eight seeds as
        // holders.
        std::vector<SharedBytes> seeds(threads, origin);
        origin.release();
        std::atomic<int> lastReleases{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                // Spinning on go makes all workers start copying at about the same time.
                while (!go)
                    std::this_thread::yield();
                SharedBytes mine = seeds[t];
                seeds[t].release();
                for (int i = 0; i < rounds; ++i) {
                    SharedBytes copy(mine);
                    SharedBytes other;
                    other = copy;
                    EXPECT_EQ(*other.at(0), 1);
                    copy.release();
                }
                // Only the final release among all holders answers 0, so exactly one worker
                // counts.
                if (mine.release() == 0)
                    ++lastReleases;
            });
        go = true;
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(lastReleases.load(), 1);
    }
}

} // namespace
} // namespace Quillmark
