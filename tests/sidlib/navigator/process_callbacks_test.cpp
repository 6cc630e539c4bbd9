/*
 * Checks QM_DefaultCallbacks, which pass progress reports and interrupt questions to plain
 * functions set on them, and do nothing when none is set.
 */
#include "qm_processCallbacks.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quillmark {
namespace {

std::vector<float> reported;
int interruptAnswer = 0;

void recordProgress(float fraction) {
    reported.push_back(fraction);
}
int answerInterrupt() {
    return interruptAnswer;
}

TEST(DefaultCallbacks, WithoutFunctionsReportNothingAndNeverInterrupt) {
    reported.clear();
    QM_DefaultCallbacks callbacks;
    callbacks.progress(0.5f);
    EXPECT_FALSE(callbacks.isInterrupted());
    EXPECT_TRUE(reported.empty());
}

TEST(DefaultCallbacks, CallTheirFunctions) {
    reported.clear();
    QM_DefaultCallbacks callbacks;
    callbacks.setProgressFunction(recordProgress);
    callbacks.setInterruptTest(answerInterrupt);
    callbacks.progress(0.25f);
    callbacks.progress(1.0f);
    EXPECT_EQ(reported, (std::vector<float>{0.25f, 1.0f}));
    interruptAnswer = 0;
    EXPECT_FALSE(callbacks.isInterrupted());
    // Any non-zero answer, negative included, counts as an interrupt.
    interruptAnswer = -3;
    EXPECT_TRUE(callbacks.isInterrupted());
    // Clearing the test restores the never-interrupting default.
    callbacks.setInterruptTest(nullptr);
    EXPECT_FALSE(callbacks.isInterrupted());
}

} // namespace
} // namespace Quillmark
