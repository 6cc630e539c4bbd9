// The decoded sub-blocks kept across decodes: found by subband and index,
// the least recently used dropped first, never more than the budget held.
#include "mg3_subblock_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Quillmark::MG3SubblockCache;

constexpr std::size_t kBudget = 4096; // eight sub-blocks of 128 samples
constexpr std::size_t kSamples = 128;

void keep(MG3SubblockCache& cache, unsigned subband, std::uint32_t index, std::int32_t value) {
    std::int32_t* into = cache.stage(kSamples);
    ASSERT_NE(into, nullptr);
    std::fill_n(into, kSamples, value);
    const std::int32_t* kept = cache.commit(subband, index);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[kSamples - 1], value);
}

TEST(MG3SubblockCache, FindsBySubbandAndIndex) {
    MG3SubblockCache cache(kBudget);
    EXPECT_EQ(cache.find(0, 0), nullptr);
    keep(cache, 1, 7, 17);
    keep(cache, 7, 1, 71);
    ASSERT_NE(cache.find(1, 7), nullptr);
    EXPECT_EQ(cache.find(1, 7)[0], 17);
    EXPECT_EQ(cache.find(7, 1)[0], 71);
    EXPECT_EQ(cache.find(1, 1), nullptr);
    EXPECT_EQ(cache.find(7, 7), nullptr);
}

TEST(MG3SubblockCache, DropsTheLeastRecentlyUsedWithinTheBudget) {
    MG3SubblockCache cache(kBudget);
    for (std::uint32_t i = 0; i < 8; ++i)
        keep(cache, 0, i, std::int32_t(i));
    EXPECT_EQ(cache.heldBytes(), kBudget);
    ASSERT_NE(cache.find(0, 0), nullptr); // now the most recently used
    keep(cache, 0, 8, 8);
    EXPECT_EQ(cache.heldBytes(), kBudget);
    EXPECT_EQ(cache.find(0, 1), nullptr);
    for (std::uint32_t i : {0u, 2u, 3u, 7u, 8u}) {
        ASSERT_NE(cache.find(0, i), nullptr) << i;
        EXPECT_EQ(cache.find(0, i)[5], std::int32_t(i)) << i;
    }
    // A larger sub-block makes room by dropping as many as it needs.
    ASSERT_NE(cache.stage(kBudget / 8 / 4), nullptr);
    ASSERT_NE(cache.commit(1, 0), nullptr);
    EXPECT_LE(cache.heldBytes(), kBudget);
}

TEST(MG3SubblockCache, RefusesWhatItCannotKeep) {
    MG3SubblockCache cache(kBudget);
    EXPECT_EQ(cache.stage(0), nullptr);
    EXPECT_EQ(cache.stage(kBudget / 8 / 4 + 1), nullptr); // over an eighth of the budget
    EXPECT_EQ(cache.commit(0, 0), nullptr);               // nothing staged
    EXPECT_EQ(cache.heldBytes(), 0u);
    // A sub-block kept already stays as it was.
    keep(cache, 2, 3, 5);
    std::fill_n(cache.stage(kSamples), kSamples, 9);
    EXPECT_EQ(cache.commit(2, 3)[0], 5);
    EXPECT_EQ(cache.heldBytes(), kSamples * 4);
}

} // namespace
