// Tanh/tan adiabatic half passage and BIR-4: non-selective, no integral (the power calibration
// keeps the powers of the pulse's power parameters).
#include "rf/gen_common.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"

namespace orv {

namespace {

void setAdiabaticHeader(RfPulse& rf)
{
    rf.bandwidth = clampSweepBandwidth(rf.bandwidth);
    rf.header.exciteWidth = -1.0;
    rf.header.integral = -1.0;
    rf.header.invertWidth = -1.0;
    rf.header.modulation = "adiabatic";
    rf.header.type = "nonselective";
    rf.header.rfFraction = 0.0;
    rf.header.version = 1.3;
}

}  // namespace

void htahpRf(RfPulse& rf)
{
    rf.generatorType = RF_HT_AHP;
    // Two samples at least: the first amplitude is tanh(0) = 0.
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundparsRf(rf, 2) != 0) return;
    setAdiabaticHeader(rf);

    RfSampleScope samples(rf, true);
    halfPassageSamples(rf.amplitude.data(), rf.frequency.data(), rf.numPoints, rf.resolution,
                       rf.rfDuration, rf.bandwidth);
    halfPassagePhase(rf.phase.data(), rf.frequency.data(), rf.numPoints, rf.resolution);
    if (scaleampRf(rf) != 0) return;
    finishGeneratedRf(rf);
}

void htbir4Rf(RfPulse& rf)
{
    rf.generatorType = RF_HT_BIR4;
    // Eight samples at least: each quarter starts or ends with an amplitude of 0.
    if (setshapeRf(rf) != 0 || getparsRf(rf) != 0 || roundpars4Rf(rf, 8) != 0) return;
    setAdiabaticHeader(rf);

    RfSampleScope samples(rf, true);
    bir4Samples(rf.amplitude.data(), rf.phase.data(), rf.frequency.data(), rf.numPoints,
                rf.resolution, rf.rfDuration, rf.bandwidth, rf.flip);
    if (scaleampRf(rf) != 0) return;
    finishGeneratedRf(rf);
}

}  // namespace orv
