// Hyperbolic-secant pulses (HS of a given flip angle, HS adiabatic full passage): sech amplitude,
// tanh frequency sweep, integral by Bloch simulation.
#include <cmath>
#include <numbers>

#include "rf/gen_common.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"

namespace orv {

namespace {

void hsCommon(RfPulse& rf, RfGeneratorType type)
{
    rf.generatorType = type;
    // Three samples at least: the pedestal removal needs two distinct amplitudes.
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundparsRf(rf, 3) != 0) return;

    rf.bandwidth = clampSweepBandwidth(rf.bandwidth);
    if (rf.cutoff < 0.001)
        rf.cutoff = 1.0;
    else if (rf.cutoff > 50.0)
        rf.cutoff = 50.0;

    const double T = rf.rfDuration;
    rf.header.exciteWidth = rf.header.invertWidth = T * rf.bandwidth;
    rf.header.modulation = type == RF_HS ? "amplitude" : "adiabatic";
    rf.header.type = "selective";
    rf.header.rfFraction = 0.5;
    rf.header.version = 1.3;

    RfSampleScope samples(rf, true);
    rf.hsBeta = 2.0 * std::acosh(100.0 / rf.cutoff) / T;
    rf.hsMu = std::numbers::pi * rf.bandwidth / rf.hsBeta;
    hsSamples(rf.amplitude.data(), rf.frequency.data(), rf.numPoints, rf.resolution, T, rf.hsBeta,
              rf.hsMu);
    hsPhase(rf.phase.data(), rf.frequency.data(), rf.numPoints, rf.resolution);
    if (rmcutoffRf(rf) != 0) return;

    int status;
    if (type == RF_HS) {
        double targetMz = std::cos(std::numbers::pi * rf.flip / 180.0);
        if (targetMz < -0.999) targetMz = -0.999;
        status = simintRf(rf, targetMz);
    } else {
        status = simAFPintRf(rf);
    }
    if (status != 0 || scaleampRf(rf) != 0) return;
    finishGeneratedRf(rf);
}

}  // namespace

void hsRf(RfPulse& rf)
{
    hsCommon(rf, RF_HS);
}
void hsafpRf(RfPulse& rf)
{
    hsCommon(rf, RF_HS_AFP);
}

}  // namespace orv
