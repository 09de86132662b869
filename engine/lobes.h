// Single-segment lobes of the generic gradient: ramp and plateau, half-sine and gaussian.
//
// Each solves the lobe for the record's calc flag, puts the duration on the raster and prepares
// the segment that calcGeneric samples next (rampUp; for the plateau shape the plateau segment).
// On failure the code is stored in `error` and reported.
#pragma once

#include "engine/generic.h"

namespace orv {

// Shapes 3 (ramp from startAmp to amp) and 4 (constant level).
void genericRamp(GenericGradient& g);
// Shape 2: one half-sine lobe (calcGeneric has set rampUp to the sine over 0..pi).
void genericSine(GenericGradient& g);
// Shape 5: one gaussian lobe; amplitude and duration given (calc flag 0) only.
void genericGauss(GenericGradient& g);

}  // namespace orv
