// The tolerances of the tests' comparisons of reals, each named for what it allows for. A bound
// that belongs to one test alone is a named constant of that test.
#pragma once

namespace orv::test {

// The same value reached by the code and the test through the same few operations in another
// order: times (s), amplitudes (G/cm) and fractions of order 1 or below, equal but for their
// last bits.
inline constexpr double kExact = 1e-15;

// A value the code reaches by a longer way (a solver, a division by the raster, a sum over a
// waveform's samples, a rotation) against its closed form, for values of order 1.
inline constexpr double kRounding = 1e-12;

// A physical identity checked through other quantities (bandwidth = γ·G·thickness, a slew rate
// from its ramp, the phase steps of a sweep, moments integrated over a waveform): relative, times
// the value's scale where that is far from 1.
inline constexpr double kIdentity = 1e-9;

// A time the played-stream clock adds up over a whole run: thousands of statements, up to
// seconds.
inline constexpr double kStreamClock = 1e-11;

// The Bloch simulation's steps: the magnetisation after hundreds of small rotations against the
// closed-form rotation.
inline constexpr double kBlochStep = 1e-11;

// The gradient raster's: a time that must fall on the raster, measured in raster steps.
inline constexpr double kRasterSteps = 1e-6;

// A value read back from what the program printed: a write-back line (ten decimals, within a
// unit of the last), a result line (six decimals, half a unit), a value printed or given to four
// decimals (an RF file's header, a tabulated value), an RF file's sample (one decimal, half a
// unit and a margin).
inline constexpr double kWriteBack = 1e-10;
inline constexpr double kResultLine = 5e-7;
inline constexpr double kFourDecimals = 5e-5;
inline constexpr double kRfSample = 0.051;

// A rate of order 1e3 to 1e6 (a bandwidth in Hz, a frequency in rad/s, a slew rate in G/cm/s)
// against its formula.
inline constexpr double kRate = 1e-6;

// A gradient shape file: one step of its 16-bit values at a STRENGTH of `strength`; a unit in
// the ninth significant digit of STRENGTH as the header prints it (relative); a sample decoded
// from the file, within half a step and STRENGTH's digits.
constexpr double dacStep(double strength)
{
    return strength / 32767.0;
}
inline constexpr double kStrengthDigits = 1e-8;
constexpr double decodedSample(double strength)
{
    return 0.5 * dacStep(strength) + kStrengthDigits * strength;
}

}  // namespace orv::test
