/*
 * Sweeps a write through each rename and flush fault point in turn. For each step kind, and for a
 * kill or an EIO, it arms the fault at the 1st, 2nd, … call in a fresh child until one child gets
 * through without the fault firing. After each faulty run it checks the files, runs a clean write
 * in another child, checks that every file was replaced and the names are unchanged, and then
 * restores the old bytes.
 */
#include "step_fault_sweep.h"

#include "file_bytes.h"
#include "system_call_shim.h"
#include "temp_folder.h"
#include "write_faults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

using namespace write_faults;

// The child's exit status: bit 0 the write's answer, bit 1 whether the
// fault came.
constexpr int kFired = 2;

} // namespace

void sweepStepFaults(const std::string& folder, const std::vector<SweptFile>& files,
                     const std::function<void()>& prepare,
                     const std::function<bool(bool newBytes)>& write) {
    // Each fault point starts from the old bytes. This runs once before the sweep and again after
    // each point.
    const auto storeOld = [&] {
        for (const SweptFile& file : files)
            writeFileBytes(file.path, file.oldBytes);
    };
    storeOld();
    // Taken after the old bytes are stored, so any extra name that a cut-short write leaves behind
    // shows up after the repair write.
    const std::vector<std::string> expectedNames = namesInFolder(folder);
    for (const StepFault::Step step : {StepFault::Step::Rename, StepFault::Step::Fsync}) {
        for (const int error : {0, EIO}) {
            for (int at = 1;; ++at) {
                const std::string where = std::string(error ? "failed" : "killed") + " at " +
                                          (step == StepFault::Step::Rename ? "rename " : "flush ") +
                                          std::to_string(at);
                const ChildEnd end = inChild([&]() -> bool {
                    prepare();
                    StepFault{step, at, error}.arm();
                    const bool written = write(true);
                    ::_exit((written ? 1 : 0) | (StepFault::fired() ? kFired : 0));
                });
                // If the fault did not fire, the write made fewer than `at` such calls, so this
                // step and error are done. For example, a write with two renames ends the rename
                // sweep at at = 3.
                if (end.exited && !(end.status & kFired)) {
                    EXPECT_EQ(end.status, 1) << where << ": an undisturbed write fails";
                    break;
                }
                // A kill must end the child by SIGKILL, and an error must let it exit.
                ASSERT_TRUE(error ? end.exited : end.killedBy(SIGKILL)) << where;
                // Counts the files holding new bytes, so that an error can be shown to leave all
                // old or all new, never a mix.
                size_t newOnes = 0;
                for (const SweptFile& file : files) {
                    const std::string bytes = readFileBytes(file.path);
                    EXPECT_TRUE(bytes == file.oldBytes || bytes == file.newBytes)
                        << where << ": " << file.path << " holds \"" << bytes << "\"";
                    newOnes += bytes == file.newBytes ? 1 : 0;
                }
                if (error) {
                    EXPECT_EQ(end.status & 1, 0) << where << ": the failure is reported";
                    EXPECT_TRUE(newOnes == 0 || newOnes == files.size())
                        << where << ": " << newOnes << " files new";
                }
                // The next write puts everything right.
                const ChildEnd next = inChild([&] {
                    prepare();
                    return write(false);
                });
                EXPECT_TRUE(next.returned(true)) << where << ", then written again";
                for (const SweptFile& file : files) {
                    const std::string bytes = readFileBytes(file.path);
                    EXPECT_TRUE(bytes != file.oldBytes && bytes != file.newBytes)
                        << where << ", then written again: " << file.path << " not replaced";
                }
                EXPECT_EQ(namesInFolder(folder), expectedNames) << where << ", then written again";
                storeOld();
                // Stops on any fatal failure so far, and after at = 41 for every step and error.
                if (::testing::Test::HasFatalFailure() || at > 40)
                    return;
            }
        }
    }
}
