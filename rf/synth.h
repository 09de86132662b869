// The RF shape synthesis frame: generator dispatch, the "<stem>pars" settings array, rounding of
// spacing/duration/sample count, and the operations on the sample arrays that the generators share.
//
// Operations that can fail return 0 or the code they stored in rf.error and reported; a
// generator stops at the first nonzero status (its arrays must not be indexed then).
#pragma once

#include <cstdint>
#include <span>

#include "rf/rfpulse.h"

namespace orv {

// Largest sample count a synthesised shape may have.
inline constexpr std::int32_t kRfMaxPoints = 1000000;
// Largest lobe count taken from a settings array (clamped before the integer conversion).
inline constexpr std::int32_t kRfMaxLobes = 10000;

// A shape generator: the shape name that selects it, the generatorType it leaves, and the
// generator itself (rf/generators.h).
struct RfGenerator {
    const char* name;
    RfGeneratorType type;
    void (*generate)(RfPulse&);
};
// Every generator, in the order genRf tries them: "HS-AFP", "HS", "HT-AHP", "mao", "ORVgauss",
// "ORVsinc", "HT-BIR4".
std::span<const RfGenerator> rfGenerators();

// generatorType = 0, then the generator whose name equals pulseName exactly, in the order of
// rfGenerators(); nothing for other names.
void genRf(RfPulse& rf);

// shapeFile = pulseName "_" stem. 24 when "<name>.RF" would not fit kMaxTextLength characters or
// the name is no safe name (a path separator, "..", a blank or a control byte).
int setshapeRf(RfPulse& rf);

// Reads "<stem>pars" into pars/numPars and resolution (µs), bandwidth, lobes, cutoff, hsMu,
// hsBeta as far as the array delivers them. 4 when a delivered setting is not finite or the name
// does not fit (nothing of the array is taken then).
int getparsRf(RfPulse& rf);

// Writes the six settings back to "<stem>pars" (six host command lines). 4, and nothing sent,
// when a setting is not finite.
int putparsRf(RfPulse& rf);

// resolution (µs) to the 0.2 µs grid, at least 0.4 µs; numPoints = round(rfDuration / spacing);
// leaves resolution and rfDuration in seconds. 47 when the duration is not positive or below the
// spacing, 36 when the count is below minPoints or above kRfMaxPoints.
int roundparsRf(RfPulse& rf, std::int32_t minPoints = 1);
// The same with the sample count rounded to groups of four.
int roundpars4Rf(RfPulse& rf, std::int32_t minPoints = 4);

// Sizes amplitude and phase (and frequency when asked) to numPoints zeros; releaseRfSamples
// empties all three again.
void allocateRfSamples(RfPulse& rf, bool withFrequency);
void releaseRfSamples(RfPulse& rf);

// Largest magnitude to 1023, signs kept. 31 when the largest magnitude is not above 0 or not
// finite (all-zero shape), amplitudes unchanged then.
int scaleampRf(RfPulse& rf);
// a -> (a - min|a|) / (max|a| - min|a|). 36 for fewer than two samples, 31 when all magnitudes
// are equal; amplitudes unchanged then.
int rmcutoffRf(RfPulse& rf);
// header.integral = sum(amplitude) * resolution / rfDuration (0 without samples). 47 when
// rfDuration is not positive.
int calcintRf(RfPulse& rf);
// Negative amplitudes are negated and their phase raised by 180 degrees.
void absampRf(RfPulse& rf);

}  // namespace orv
