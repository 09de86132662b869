// Closed-form solvers of trapezoidal and triangular lobes (linear or quarter-sine ramps).
//
// Each solver works out the quantity its calc flag leaves open (moment, amplitude or duration)
// and the three segment durations, then runs adjustAmplitude, which puts the durations on the
// raster, settles the amplitude and fills the segment inputs for calcPrimitive. They compute no
// samples and no moments; calcGeneric does that afterwards.
#pragma once

#include <cstdint>

#include "engine/generic.h"

namespace orv {

// Flags 0 and 4: duration and amplitude given.
void momentFromDurationAmplitude(GenericGradient& g);
// Flags 1 and 5: moment and duration given.
void amplitudeFromMomentDuration(GenericGradient& g);
// Flags 2, 3, 6 and 7: moment (and amplitude for 2 and 6) given.
void durationFromMoment(GenericGradient& g);
// Common tail of the three solvers (nothing else calls it).
void adjustAmplitude(GenericGradient& g);

// Samples of a segment: floor(duration / resolution + 0.5), kept inside the int32 range
// (0 for a quotient that is not a number) so that no conversion is undefined.
std::int32_t segmentPoints(double duration, double resolution);

}  // namespace orv
