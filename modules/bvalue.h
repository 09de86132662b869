// Diffusion weighting (b-values, s/mm^2) of gradient lobe pairs from their amplitudes (G/cm),
// lobe durations and separations (s). The gyromagnetic ratio is the observed nucleus', asked of
// the host on every call. The arguments are not validated: timings that make no sense simply
// give the expression's value, which may be zero or negative.
#pragma once

namespace orv {

// One pair of equal rectangular lobes (Stejskal-Tanner): G^2 a^2 d^2 (s - d/3), G = 2 pi gamma.
double bval(double amp, double duration, double separation);
// A pair whose lobes have the amplitudes a1 and a2: G^2 a1 a2 d^2 (s - d/3).
double bval2(double amp1, double amp2, double duration, double separation);
// The cross term of two lobe pairs: G^2 a1 d1 a2 d2 min(s1, s2).
double bval_cross(double amp1, double duration1, double separation1, double amp2, double duration2,
                  double separation2);
// Twice the cross term, for one pair nested in the other.
double bval_nested(double amp1, double duration1, double separation1, double amp2, double duration2,
                   double separation2);

}  // namespace orv
