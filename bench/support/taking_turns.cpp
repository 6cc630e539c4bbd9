/*
 * Turns repeated runs of competing jobs into one median figure per job, with one run of each job
 * per round. The time-only variant wraps its jobs as in-process measures so that both variants
 * share the one median routine.
 */
#include "taking_turns.h"

#include <algorithm>
#include <chrono>

namespace pwbench {

// values is a copy, so sorting leaves the caller's order alone; {3, 1, 4, 2} sorts to 1, 2, 3, 4
// and gives (2 + 3) / 2 = 2.5.
double medianOf(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

std::vector<double> medianSecondsTakingTurns(const std::vector<std::function<void()>>& sides,
                                             int runs) {
    std::vector<std::function<ChildMeasure()>> timed;
    for (const std::function<void()>& side : sides)
        timed.push_back([&side] {
            const auto start = std::chrono::steady_clock::now();
            side();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            return ChildMeasure{true, took.count(), 0};
        });
    std::vector<double> medians;
    for (const ChildMeasure& m : medianMeasuresTakingTurns(timed, runs))
        medians.push_back(m.seconds);
    return medians;
}

std::vector<ChildMeasure>
medianMeasuresTakingTurns(const std::vector<std::function<ChildMeasure()>>& sides, int runs) {
    std::vector<std::vector<ChildMeasure>> all(sides.size());
    // Runs are the outer loop, so two sides A and B over 3 runs go A B A B A B.
    for (int run = 0; run < runs; ++run)
        for (size_t i = 0; i < sides.size(); ++i)
            all[i].push_back(sides[i]());
    std::vector<ChildMeasure> medians;
    for (const std::vector<ChildMeasure>& measures : all) {
        ChildMeasure m;
        // With runs of 0 or less there are no measures, and the side comes out not ok with 0
        // seconds.
        m.ok = !measures.empty();
        std::vector<double> seconds;
        for (const ChildMeasure& one : measures) {
            m.ok = m.ok && one.ok;
            seconds.push_back(one.seconds);
            m.peakKb = std::max(m.peakKb, one.peakKb);
        }
        m.seconds = medianOf(seconds);
        medians.push_back(m);
    }
    return medians;
}

} // namespace pwbench
