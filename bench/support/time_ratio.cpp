#include "time_ratio.h"

#include "taking_turns.h"

#include <algorithm>
#include <cstdio>

namespace pwbench {

void printTimeRatio(const char* peer, double ours, double peerSeconds, const char* note) {
    if (!(ours > 0) || !(peerSeconds > 0))
        return;
    std::printf("  time ours / %s: %.2f", peer, ours / peerSeconds);
    if (note)
        std::printf(" (%s)", note);
    std::printf("\n");
}

double medianStartUp(const std::vector<std::string>& args) {
    return medianMeasuresTakingTurns({[&] { return measureProgram(args, true); }}, 7)[0].seconds;
}

double lessStartUp(const ChildMeasure& peer, double startUp) {
    return std::max(peer.seconds - startUp, 1e-3);
}

} // namespace pwbench
