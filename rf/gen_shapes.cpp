/*
 * Fills plain sample arrays for gaussian, sinc, Mao, hyperbolic-secant, half-passage and BIR-4
 * shapes. The hyperbolic-secant and half-passage generators give amplitude and frequency, and a
 * separate phase function turns that frequency into phase by summing freq * dt and converting to
 * degrees at the end. bir4Samples builds its first quarter and second quarter from
 * halfPassageSamples.
 */
#include "rf/gen_shapes.h"

#include <cmath>
#include <numbers>

namespace orv {

void gaussSamples(double* amp, int n, double dt, double duration, double cutoffPercent)
{
    // k is negative for a cutoff below 100: at t = +-duration/2, k * t * t = log(cutoff/100), so a
    // cutoff of 50 gives amplitude 0.5 there.
    const double k = 4.0 * std::log(cutoffPercent / 100.0) / (duration * duration);
    for (int i = 0; i < n; ++i) {
        const double t = rfSampleTime(i, dt, duration);
        amp[i] = std::exp(k * (t * t));
    }
}

void sincSamples(double* amp, int n, double dt, double duration, int lobes)
{
    for (int i = 0; i < n; ++i) {
        // The first sample sits at -(duration - dt)/2, so x runs from -(lobes + 1) * pi / 2 to
        // +(lobes + 1) * pi / 2.
        const double x =
            rfSampleTime(i, dt, duration) * (lobes + 1) * std::numbers::pi / (duration - dt);
        // Only the centre sample of an odd n hits x = 0; it takes the sinc limit 1 instead of 0/0.
        amp[i] = x == 0.0 ? 1.0 : std::sin(x) / x;
    }
}

void maoSamples(double* amp, int n, const double* cosines, const double* sines)
{
    const double delta = 2 * std::numbers::pi / n;
    // Starting at i = 1 puts the last sample at angle 2 pi; harmonic 0 adds the constant
    // -cosines[0].
    for (int i = 1; i <= n; ++i) {
        double v = 0.0;
        for (int k = 0; k < 20; ++k)
            v += -cosines[k] * std::cos(k * delta * i) + sines[k] * std::sin(k * delta * i);
        amp[i - 1] = v;
    }
}

void hsSamples(double* amp, double* freq, int n, double dt, double duration, double beta, double mu)
{
    for (int i = 0; i < n; ++i) {
        const double bt = beta * rfSampleTime(i, dt, duration);
        amp[i] = 1.0 / std::cosh(bt);
        freq[i] = -mu * beta * std::tanh(bt);
    }
}

void hsPhase(double* phase, const double* freq, int n, double dt)
{
    if (n <= 0) return;
    const int h = n / 2;
    int down, up;  // first index integrated downwards / upwards from the centre
    // With an even n the centre falls between samples h - 1 and h, so each gets half a step: n = 4
    // sets phase[1] and phase[2] first.
    if (n % 2 == 1) {
        phase[h] = 0.0;
        down = h - 1;
        up = h + 1;
    } else {
        phase[h - 1] = -0.5 * dt * freq[h - 1];
        phase[h] = 0.5 * dt * freq[h];
        down = h - 2;
        up = h + 1;
    }
    for (int k = down; k >= 0; --k) phase[k] = phase[k + 1] - dt * freq[k];
    for (int k = up; k < n; ++k) phase[k] = phase[k - 1] + dt * freq[k];
    for (int k = 0; k < n; ++k) phase[k] *= kRfDegPerRad;
}

void halfPassageSamples(double* amp, double* freq, int count, double dt, double segment, double bw)
{
    for (int j = 0; j < count; ++j) {
        amp[j] = std::tanh(10.0 * j * dt / segment);
        freq[j] = 2.0 * std::numbers::pi * bw * std::tan(kRfAtan20 * (1.0 - j * dt / segment));
    }
}

void halfPassagePhase(double* phase, const double* freq, int n, double dt)
{
    if (n <= 0) return;
    phase[n - 1] = 0.0;
    for (int k = n - 2; k >= 0; --k) phase[k] = phase[k + 1] - dt * freq[k];
    for (int k = 0; k < n; ++k) phase[k] *= kRfDegPerRad;
}

void bir4Samples(double* amp, double* phase, double* freq, int n, double dt, double duration,
                 double bw, double flip)
{
    const int q = n / 4;
    const int h = n / 2;
    if (q <= 0) return;
    // The second quarter is the half passage itself with its sweep negated; the first is the
    // half passage reversed in time.
    halfPassageSamples(amp + q, freq + q, q, dt, duration / 4.0, bw);
    for (int j = 0; j < q; ++j) {
        // Reverses the second quarter in time into the first before that quarter's sweep is
        // negated.
        amp[j] = amp[q + q - 1 - j];
        freq[j] = freq[q + q - 1 - j];
    }
    for (int j = 0; j < q; ++j) freq[q + j] = -freq[q + j];

    phase[0] = 0.0;
    for (int k = 1; k < h; ++k) phase[k] = phase[k - 1] + dt * freq[k];
    for (int k = 0; k < h; ++k) phase[k] *= kRfDegPerRad;
    const double jump = 180.0 + 0.5 * flip;
    // The jump covers the second quarter only; a flip of 90 adds 225 degrees.
    for (int k = q; k < h; ++k) phase[k] += jump;

    // Only amplitude and phase are mirrored, so freq keeps values for the first half alone.
    for (int j = 0; j < h; ++j) {
        amp[h + j] = amp[h - 1 - j];
        phase[h + j] = phase[h - 1 - j];
    }
}

}  // namespace orv
