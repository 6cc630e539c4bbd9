/*
 * Checks that CountedPointer holders share one count: copies and assignments raise it, release
 * returns what is left and deletes the object at zero. Assigning or resetting to the object
 * already held must leave the count alone. A base-type holder can share a derived object, and
 * copies made on several threads must still delete once. Shared adds one to the fixture's atomic
 * counter when deleted, so each test can see exactly when deletion happens.
 */
#include "qm_countedPointer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Quillmark {
namespace {

// Counts its deletions.
struct Shared {
    explicit Shared(std::atomic<int>& deletions) : deletions(deletions) {}
    // Virtual, so a CountedPointer<Shared> that holds a Derived deletes it through the base and
    // still counts.
    virtual ~Shared() { ++deletions; }
    std::atomic<int>& deletions;
};

struct Derived : Shared {
    using Shared::Shared;
};

class CountedPointerTest : public ::testing::Test {
protected:
    Shared* make() { return new Shared(deletions); }
    std::atomic<int> deletions{0};
};

TEST_F(CountedPointerTest, HoldersShareOneCountAndTheLastDeletes) {
    CountedPointer<Shared> first(make());
    EXPECT_EQ(first.useCount(), 1);
    {
        CountedPointer<Shared> second(first);
        CountedPointer<Shared> third;
        third = second;
        EXPECT_EQ(first.useCount(), 3);
        EXPECT_EQ(third.get(), first.get());
    }
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(deletions, 0);
    // release returns the count left after this holder lets go; 0 means it was the last and the
    // object is gone.
    EXPECT_EQ(first.release(), 0);
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(first.isNull());
    // Releasing a holder that is already null returns 0 and deletes nothing more.
    EXPECT_EQ(first.release(), 0);
    EXPECT_EQ(deletions, 1);
}

TEST_F(CountedPointerTest, AssigningTheSameObjectLeavesTheCount) {
    CountedPointer<Shared> first(make());
    CountedPointer<Shared> second(first);
    const CountedPointer<Shared>& alias = first;
    // Assigning through an alias is self-assignment, so it must neither drop nor add a reference.
    first = alias;
    second = first;
    EXPECT_EQ(first.useCount(), 2);
    // Resetting to the pointer already held must not release it, or the object would be deleted
    // while second still holds it.
    first.reset(first.get());
    EXPECT_EQ(first.useCount(), 2);
    EXPECT_EQ(deletions, 0);
}

TEST_F(CountedPointerTest, ResetReleasesAndAdoptsANewObject) {
    CountedPointer<Shared> first(make());
    CountedPointer<Shared> second(first);
    // first gives up the shared object to second and adopts a new one, so each ends with a count
    // of 1.
    first.reset(make());
    EXPECT_EQ(first.useCount(), 1);
    EXPECT_EQ(second.useCount(), 1);
    EXPECT_EQ(deletions, 0);
    second.reset(nullptr);
    EXPECT_EQ(deletions, 1);
    EXPECT_TRUE(second.isNull());
    second = first;
    EXPECT_EQ(first.useCount(), 2);
}

TEST_F(CountedPointerTest, ABaseHolderSharesADerivedObject) {
    CountedPointer<Derived> derived(new Derived(deletions));
    // The converting copy shares derived's count rather than starting a new one.
    CountedPointer<Shared> base(derived);
    EXPECT_EQ(derived.useCount(), 2);
    derived.release();
    EXPECT_EQ(deletions, 0);
    base.release();
    EXPECT_EQ(deletions, 1);
}

TEST_F(CountedPointerTest, HoldersOnSeveralThreadsDeleteOnce) {
    CountedPointer<Shared> source(make());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&source] {
            for (int i = 0; i < 2000; ++i) {
                CountedPointer<Shared> copy(source);
                CountedPointer<Shared> other;
                other = copy;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Once every copy is gone the count is back to 1; a lost update would show here or as an early
    // deletion.
    EXPECT_EQ(source.useCount(), 1);
    source.release();
    EXPECT_EQ(deletions, 1);
}

} // namespace
} // namespace Quillmark
