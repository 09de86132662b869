// Bloch simulation of a sampled, frequency-swept RF pulse without relaxation, and the rising
// peak-field search that the hyperbolic-secant integrals use.
//
// A trial steps the magnetisation (0, 0, 1) through every stride-th sample, each step a hard
// rotation about the effective field (B1 * amp, 0, freq): tilt the field onto z by
// theta = atan2(u, w), rotate by phi = stride * resolution * |field|, tilt back.
#pragma once

#include <functional>

namespace orv {

struct BlochVector {
    double x = 0.0;  // transverse, along the RF field
    double y = 0.0;
    double z = 1.0;  // longitudinal

    bool operator==(const BlochVector&) const = default;
};

// Sample stride of a trial: at most 1000 steps whatever the sample count.
inline int blochStride(int n)
{
    return n / 1000 + 1;
}
// Number of rotation steps of one trial.
inline int blochSteps(int n)
{
    return n <= 0 ? 0 : (n + blochStride(n) - 1) / blochStride(n);
}

// One trial at peak field b1 (rad/s), step by step as described above.
BlochVector blochTrial(const double* amp, const double* freq, int n, double resolution, double b1);

// The search: b1 = step, 2 step, ... maxTrials * step; each trial is handed to `sink` in order,
// and the search stops after the first trial whose final z is at most targetMz. With no samples
// every trial gives z = 1 and there is no stop test.
struct BlochSearch {
    double b1Step = 0.0;
    int maxTrials = 0;
    double targetMz = 0.0;
};
struct BlochSearchResult {
    double b1 = 0.0;  // the b1 that met the target, else (maxTrials + 1) * step
    bool reached = false;
    int trials = 0;  // trials handed to the sink

    bool operator==(const BlochSearchResult&) const = default;
};
using BlochTrialSink = std::function<void(double b1, double z)>;

// Trial by trial with blochTrial.
BlochSearchResult blochSearchPlain(const double* amp, const double* freq, int n, double resolution,
                                   const BlochSearch& search, const BlochTrialSink& sink);
// The same search, several trials at a time. The trials it hands on, their b1 and their z as
// printed with six decimals, and the stopping trial are those of blochSearchPlain: a trial whose
// z lies within rounding reach of the target or of a six-decimal boundary is run again by
// blochTrial.
BlochSearchResult blochSearchFast(const double* amp, const double* freq, int n, double resolution,
                                  const BlochSearch& search, const BlochTrialSink& sink);

// True when a batched z lies within rounding reach (1e-9) of the target, of zero (the sign of a
// printed zero) or of a six-decimal rounding boundary, or is not finite: blochSearchFast then
// runs that trial again with blochTrial.
bool blochNeedsPlainTrial(double z, double targetMz);

// Final z of `count` trials (count <= kBlochLanes) by the batched rotation, without the checks
// of blochSearchFast; false (nothing computed) when a step is too long for its series.
inline constexpr int kBlochLanes = 8;
bool blochBatchZ(const double* amp, const double* freq, int n, double resolution, const double* b1,
                 int count, double* z);

}  // namespace orv
