// The first slice of the acquisition stream as the clock plays it: the excitation's centre, the
// chirps' centres, the train's start and amplitude, and the echo-pair loop.
#pragma once

#include <gtest/gtest.h>

#include "modules/globals.h"
#include "stream_clock.h"
#include "support/tolerances.h"

namespace orv::test {

// What the first slice plays, from the clock.
struct FirstSlice {
    double excitation = 0;  // centre
    double chirp1 = 0, chirp2 = 0;
    double trainStart = 0, trainAmp = 0;
    double loopStart = 0, loopEnd = 0;
};

inline FirstSlice firstSlice(const StreamClock& clock)
{
    FirstSlice f;
    const auto pulses = clock.of("genRFShapedPulse");
    const auto chirps = clock.of("gen_shapedpulselist");
    const auto trains = clock.of("phase_encode3_oblshapedgradient", "\"" + epiro_grad.name + "\"");
    const auto loops = clock.of("nowait_loop");
    const auto ends = clock.of("nowait_endloop");
    if (pulses.empty() || chirps.size() < 2 || trains.empty() || loops.empty() || ends.empty()) {
        ADD_FAILURE() << "the stream lacks a statement of the slice";
        return f;
    }
    // The pulse's centre lies rfFraction of its width before its end, where the slice gradient's
    // RF centre is.
    const double w = StreamClock::num(pulses[0].entry, 0);
    f.excitation =
        pulses[0].start + StreamClock::num(pulses[0].entry, 3) + (1 - ss_grad.rfFraction) * w;
    const auto slices = clock.of("phase_encode3_oblshapedgradient", "\"" + ss_grad.name + "\"");
    EXPECT_FALSE(slices.empty());
    if (!slices.empty()) {
        EXPECT_NEAR(f.excitation, slices[0].start + ss_grad.rfCenterFront, kRounding);
    }
    // A chirp is symmetric: its centre is the middle of its width.
    auto centre = [](const StreamClock::Event& e) {
        return e.start + StreamClock::num(e.entry, 3) + 0.5 * StreamClock::num(e.entry, 1);
    };
    f.chirp1 = centre(chirps[0]);
    f.chirp2 = centre(chirps[1]);
    f.trainStart = trains[0].start;
    f.trainAmp = StreamClock::num(trains[0].entry, 4);
    f.loopStart = loops[0].start;
    f.loopEnd = ends[0].start;
    return f;
}

}  // namespace orv::test
