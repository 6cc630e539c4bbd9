#include "time_ratio.h"

#include "taking_turns.h"

#include <cstdio>

namespace pwbench {

void printTimeRatio(const char* peer, double ours, double peerSeconds, const char* note) {
    if (!(ours > 0))
        return;
    if (!(peerSeconds > 0)) {
        std::printf("  time ours / %s: none, its start-up measured apart is about its whole "
                    "time\n",
                    peer);
        return;
    }
    std::printf("  time ours / %s: %.2f", peer, ours / peerSeconds);
    if (note)
        std::printf(" (%s)", note);
    std::printf("\n");
}

double medianStartUp(const std::vector<std::string>& args) {
    return medianMeasuresTakingTurns({[&] { return measureProgram(args, true); }}, 7)[0].seconds;
}

double lessStartUp(const ChildMeasure& peer, double startUp) {
    // A start-up measured on a busy machine may come out near or above a
    // whole run: then there is nothing left to set against ours.
    return startUp < 0.9 * peer.seconds ? peer.seconds - startUp : 0;
}

} // namespace pwbench
