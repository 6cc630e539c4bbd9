#pragma once

#include "child_measure.h"

#include <functional>
#include <vector>

namespace pwbench {

// The median (of an even count, the mean of the middle two); 0 when empty.
double medianOf(std::vector<double> values);

// Runs every side `runs` times, the sides taking turns so that a busy
// machine slows them alike, and gives the median seconds of each.
std::vector<double> medianSecondsTakingTurns(const std::vector<std::function<void()>>& sides,
                                             int runs);

// The same for measures of child processes: per side the median time, the
// largest peak resident size, and ok only when every run was.
std::vector<ChildMeasure>
medianMeasuresTakingTurns(const std::vector<std::function<ChildMeasure()>>& sides, int runs);

} // namespace pwbench
