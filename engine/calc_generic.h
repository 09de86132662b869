// The generic gradient calculation: request tests, dispatch by shape to the lobe functions or
// the trapezoid solvers, sampling, joining, moments, the slew check, the shape file and the dump.
#pragma once

#include <string>

#include "engine/generic.h"

namespace orv {

// Turns the request held in `g` into a sampled waveform. No result: `error` is 0 on success or
// the code of the first failure (reported). `error` is not cleared on entry: a record that
// still holds an earlier failure's code stops before sampling, unreported.
void calcGeneric(GenericGradient& g);

// The registry signature of a request as calcGeneric forms it (after the duration is on the
// raster and, for polarity 0, amplitude and moment are magnitudes): amp, maxGrad, resolution,
// duration, slewRate, calcFlag, tramp, m0, shape, then the function that shapes the ramps (or
// the lobe) and the start amplitude; for a ramp or plateau sampled as a sine also the sampled
// segment's abscissa range. Reals to full precision ("%.17g"), each value followed by a blank.
std::string genericSignature(const GenericGradient& g);

}  // namespace orv
