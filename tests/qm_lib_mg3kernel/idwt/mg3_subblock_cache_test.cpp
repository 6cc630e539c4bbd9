// The decoded sub-blocks kept across decodes: found by subband and index,
// the least recently used dropped first, never more than the budget held.
#include "mg3_subblock_cache.h"

#include <gtest/gtest.h>

namespace {

using Quillmark::MG3DecodedSubblock;
using Quillmark::MG3SubblockCache;

constexpr std::size_t kBudget = 4096; // eight sub-blocks of 128 samples
constexpr std::size_t kSamples = 128;

MG3DecodedSubblock samplesOf(std::int32_t value, std::size_t count = kSamples) {
    return std::make_shared<const std::vector<std::int32_t>>(count, value);
}

void keep(MG3SubblockCache& cache, unsigned subband, std::uint32_t index, std::int32_t value) {
    cache.keep(subband, index, samplesOf(value), kBudget);
    const MG3DecodedSubblock kept = cache.find(subband, index);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->back(), value);
}

TEST(MG3SubblockCache, FindsBySubbandAndIndex) {
    MG3SubblockCache cache(8);
    EXPECT_FALSE(cache.find(0, 0));
    keep(cache, 1, 7, 17);
    keep(cache, 7, 1, 71);
    EXPECT_EQ(cache.find(1, 7)->front(), 17);
    EXPECT_EQ(cache.find(7, 1)->front(), 71);
    EXPECT_FALSE(cache.find(1, 1));
    EXPECT_FALSE(cache.find(7, 7));
}

TEST(MG3SubblockCache, DropsTheLeastRecentlyUsedWithinTheBudget) {
    MG3SubblockCache cache(8);
    for (std::uint32_t i = 0; i < 8; ++i)
        keep(cache, 0, i, std::int32_t(i));
    EXPECT_EQ(cache.heldBytes(), kBudget);
    ASSERT_TRUE(cache.find(0, 0)); // now the most recently used
    const MG3DecodedSubblock inUse = cache.find(0, 1);
    ASSERT_TRUE(cache.find(0, 2));
    keep(cache, 0, 8, 8);
    keep(cache, 0, 9, 9);
    EXPECT_EQ(cache.heldBytes(), kBudget);
    EXPECT_FALSE(cache.find(0, 3));
    EXPECT_FALSE(cache.find(0, 4));
    for (std::uint32_t i : {0u, 1u, 2u, 7u, 8u, 9u})
        EXPECT_EQ(cache.find(0, i)->at(5), std::int32_t(i)) << i;
    // A sub-block dropped while in use stays whole for its user.
    keep(cache, 1, 0, 10);
    keep(cache, 1, 1, 11);
    keep(cache, 1, 2, 12);
    keep(cache, 1, 3, 13);
    keep(cache, 1, 4, 14);
    keep(cache, 1, 5, 15);
    keep(cache, 1, 6, 16);
    EXPECT_FALSE(cache.find(0, 1));
    EXPECT_EQ(inUse->back(), 1);
    // A smaller budget drops as many as the next one needs.
    MG3SubblockCache shrinking(1);
    for (std::uint32_t i = 0; i < 8; ++i)
        shrinking.keep(0, i, samplesOf(std::int32_t(i)), kBudget);
    shrinking.keep(1, 0, samplesOf(20, kSamples * 2), kBudget / 2);
    EXPECT_EQ(shrinking.heldBytes(), kBudget / 2);
    EXPECT_TRUE(shrinking.find(1, 0));
    EXPECT_TRUE(shrinking.find(0, 7));
    EXPECT_FALSE(shrinking.find(0, 5));
}

TEST(MG3SubblockCache, KeepsNoSubBlockLargerThanItsShareOfTheBudget) {
    MG3SubblockCache eighths(8), whole(1);
    eighths.keep(0, 0, samplesOf(1, kSamples + 1), kBudget);
    EXPECT_FALSE(eighths.find(0, 0));
    eighths.keep(0, 1, samplesOf(1, 0), kBudget);
    EXPECT_FALSE(eighths.find(0, 1));
    eighths.keep(0, 2, nullptr, kBudget);
    EXPECT_EQ(eighths.heldBytes(), 0u);
    whole.keep(0, 0, samplesOf(1, kBudget / 4), kBudget);
    EXPECT_TRUE(whole.find(0, 0));
    whole.keep(0, 1, samplesOf(1, kBudget / 4 + 1), kBudget);
    EXPECT_FALSE(whole.find(0, 1));
    // A sub-block kept already stays as it was.
    keep(eighths, 2, 3, 5);
    eighths.keep(2, 3, samplesOf(9), kBudget);
    EXPECT_EQ(eighths.find(2, 3)->front(), 5);
    EXPECT_EQ(eighths.heldBytes(), kSamples * 4);
}

} // namespace
