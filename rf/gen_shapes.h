// Sample formulas of the synthesised RF shapes, on plain arrays. Each fills n samples; times
// are in seconds, frequencies in rad/s, phases in degrees unless a name says radians.
#pragma once

#include <numbers>

namespace orv {

inline constexpr double kRfDegPerRad = 180.0 / std::numbers::pi;
inline constexpr double kRfAtan20 = 1.5208379310729538;

// Time of sample i from the pulse centre: the middle of its interval.
inline double rfSampleTime(int i, double dt, double duration)
{
    return i * dt + (0.5 * dt - 0.5 * duration);
}

// Gaussian falling to `cutoffPercent` of its peak at +-duration/2 (peak 1).
void gaussSamples(double* amp, int n, double dt, double duration, double cutoffPercent);
// Sinc of `lobes` lobes whose first and last samples sit on zero crossings (peak 1, signed).
void sincSamples(double* amp, int n, double dt, double duration, int lobes);
// Mao series: sample i - 1 is the 20-term series at angle 2*pi*i/n, i = 1 .. n.
void maoSamples(double* amp, int n, const double* cosines, const double* sines);

// Hyperbolic secant: amp = sech(beta t), freq = -mu beta tanh(beta t).
void hsSamples(double* amp, double* freq, int n, double dt, double duration, double beta,
               double mu);
// Phase (degrees) as the running sum of freq * dt, zero at the centre; each step takes the
// frequency of the sample it moves to.
void hsPhase(double* phase, const double* freq, int n, double dt);

// Tanh/tan half passage of `count` samples over `segment` seconds: amp rises from tanh(0) = 0,
// freq falls from 20 * 2 pi bw towards 0.
void halfPassageSamples(double* amp, double* freq, int count, double dt, double segment, double bw);
// Half-passage phase (degrees), zero at the last sample.
void halfPassagePhase(double* phase, const double* freq, int n, double dt);
// BIR-4 from four half-passage segments (n a multiple of 4, at least 4): amplitude, phase
// (degrees, with the jump of 180 + flip/2 over the middle half) and the frequency of the first
// half; the second half mirrors the first.
void bir4Samples(double* amp, double* phase, double* freq, int n, double dt, double duration,
                 double bw, double flip);

}  // namespace orv
