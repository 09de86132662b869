/*
 * Computes diffusion b-values in s/mm^2 from G/cm amplitudes and second-valued durations and
 * separations. Every function squares the angular gyromagnetic ratio, read from the host on each
 * call, and scales s/cm^2 to s/mm^2 by 0.01, since 1 cm^2 is 100 mm^2. bval is bval2 with equal
 * amplitudes. bval_cross and bval_nested share crossTerm and differ only in the factor passed in.
 */
#include "modules/bvalue.h"

#include <numbers>

#include "host/host.h"

namespace orv {

namespace {

// s/cm^2 (from G/cm, s and rad/(s G)) to s/mm^2.
constexpr double kPerSquareMillimetre = 0.01;

// The angular gyromagnetic ratio, rad/(s G).
double angularGamma()
{
    return 2.0 * std::numbers::pi * host::nuc_gamma();
}

// gammaSquared a1 d1 a2 d2 min(s1, s2), in s/mm^2.
double crossTerm(double gammaSquared, double amp1, double duration1, double separation1,
                 double amp2, double duration2, double separation2)
{
    // The smaller separation. When the two are equal, separation2 is taken, which gives the same
    // value.
    const double separation = separation2 > separation1 ? separation1 : separation2;
    return gammaSquared * amp1 * duration1 * amp2 * duration2 * separation * kPerSquareMillimetre;
}

}  // namespace

double bval(double amp, double duration, double separation)
{
    return bval2(amp, amp, duration, separation);
}

double bval2(double amp1, double amp2, double duration, double separation)
{
    const double g = angularGamma();
    // Dividing by -3.0 subtracts d/3. For example, d = 0.01 s and s = 0.03 s give 0.03 - 0.00333 =
    // 0.02667 s.
    return g * g * amp1 * amp2 * duration * duration * (separation + duration / -3.0) *
           kPerSquareMillimetre;
}

double bval_cross(double amp1, double duration1, double separation1, double amp2, double duration2,
                  double separation2)
{
    const double g = angularGamma();
    return crossTerm(g * g, amp1, duration1, separation1, amp2, duration2, separation2);
}

double bval_nested(double amp1, double duration1, double separation1, double amp2, double duration2,
                   double separation2)
{
    const double g = angularGamma();
    // g * (g + g) is 2 g^2, which doubles the cross term.
    return crossTerm(g * (g + g), amp1, duration1, separation1, amp2, duration2, separation2);
}

}  // namespace orv
