#pragma once

#include "child_measure.h"

#include <string>
#include <vector>

namespace pwbench {

// Every benchmark prints its ratios one way: our time over the peer's for
// the same work, so that below 1 ours is faster.
inline constexpr const char* kRatioDirection = "ratios: time ours / peer, below 1 ours is faster";

// Prints "  time ours / <peer>: R" with R = ours / peer seconds, and the
// note, when given, on what differs between the two sides; for peer seconds
// of 0 (see lessStartUp) that there is no ratio.
void printTimeRatio(const char* peer, double ours, double peerSeconds, const char* note = nullptr);

// The median seconds a program takes to start and end doing nothing of
// the work (a version or help request), a few runs.
double medianStartUp(const std::vector<std::string>& args);

// A peer's measure less its start-up; 0 when the start-up is not well
// below the measure.
double lessStartUp(const ChildMeasure& peer, double startUp);

} // namespace pwbench
