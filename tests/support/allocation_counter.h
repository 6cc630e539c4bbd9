#pragma once

#include <cstdint>

// A program that links pwallocationcounter has its global operator new and
// delete replaced: every allocation is counted, so that tests can show what
// an operation holds at most and that it leaves nothing behind. Give such a
// test an executable of its own.
namespace pwtest {

// Bytes allocated and not yet freed.
std::int64_t liveBytes();
// The most bytes live at once since the last resetPeak.
std::int64_t peakBytes();
// Peak becomes the bytes live now.
void resetPeak();

} // namespace pwtest
