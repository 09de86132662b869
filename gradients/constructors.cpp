// Constructors of the gradient kinds: the one place where each kind's defaults are set.
#include "engine/generic.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "gradients/kinds.h"

namespace orv {

namespace {

// The refocus, dephase and phase-encode kinds store the generic kind's defaults under their own
// tag and name, with calc flag 3, and also store balancingFactor and the ramp shape.
void initLobeKind(GenericGradient& g, std::int32_t type, const char* name)
{
    g.balancingFactor = 1.0;
    g.rampShape = FUNCTION_LINEAR;
    initGenericKind(g, type, name, SHORTEST_DURATION_FROM_MOMENT);
}

void initFlowcompKind(FlowcompGradient& g, const char* name)
{
    g.type = TYPE_FLOWCOMP;
    g.amp = 0.0;
    g.lobe1Amp = 0.0;
    g.lobe2Amp = 0.0;
    g.calcFlag = SHORTEST_DURATION_FROM_MOMENT;
    g.dataPoints.clear();
    g.duration = 0.0;
    g.lobe1Duration = 0.0;
    g.lobe2Duration = 0.0;
    g.separationDuration = 0.0;
    g.error = 0;
    // The embedded records make their own host calls first.
    initGeneric(g.lobe1);
    initPrimitive(g.separation);
    initGeneric(g.lobe2);
    g.maxGrad = systemMaxGrad();
    g.name = name;
    g.numPoints = 0;
    g.lobe1Tramp = 0.0;
    g.lobe2Tramp = 0.0;
    g.resolution = kGradRaster;
    g.rollOut = hostRollOut();
    g.writeToDiskFlag = 1;
    g.m0 = 0.0;
    g.m1 = 0.0;
    forceRampTime(g.lobe1Tramp);
    forceRampTime(g.lobe2Tramp);
    adjustCalcFlag(g.calcFlag);
}

// Defaults the slice-select and readout records share: the waveform and its moments, the pads
// and ramp, and the two crusher sections of the butterfly form.
template <typename Record>
void storeButterflyKindDefaults(Record& g, std::int32_t type, const char* name)
{
    g.type = type;
    g.amp = 0.0;
    g.dataPoints.clear();
    g.duration = 0.0;
    g.enableButterfly = 0;
    g.error = 0;
    g.m0 = 0.0;
    g.m0def = 0.0;
    g.m0ref = 0.0;
    g.m1 = 0.0;
    g.name = name;
    g.numPoints = 0;
    g.padFront = 0.0;
    g.padBack = 0.0;
    g.plateauDuration = 0.0;
    g.rampShape = FUNCTION_LINEAR;
    g.tramp = 0.0;
    g.cr1amp = 0.0;
    g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr1TotalDuration = 0.0;
    g.cr1m0 = 0.0;
    g.cr1RampToCrDuration = 0.0;
    g.cr1RampToSsDuration = 0.0;
    g.cr2amp = 0.0;
    g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr2TotalDuration = 0.0;
    g.cr2m0 = 0.0;
    g.cr2RampToCrDuration = 0.0;
    g.cr2RampToZeroDuration = 0.0;
}

// The fixed-ramp and calc-flag rules, crusher by crusher after the plateau's ramp.
template <typename Record>
void applyButterflyKindRules(Record& g)
{
    forceRampTime(g.tramp);
    forceRampTime(g.cr1RampToCrDuration);
    forceRampTime(g.cr1RampToSsDuration);
    adjustCalcFlag(g.cr1calcFlag);
    forceRampTime(g.cr2RampToCrDuration);
    forceRampTime(g.cr2RampToZeroDuration);
    adjustCalcFlag(g.cr2calcFlag);
}

}  // namespace

void initSliceSelect(SliceSelectGradient& g)
{
    storeButterflyKindDefaults(g, TYPE_SLICE_SELECT, "slice_");
    g.m1ref = 0.0;
    g.rfBandwidth = 0.0;
    g.rfCenterBack = 0.0;
    g.rfCenterFront = 0.0;
    g.rfDelayFront = 0.0;
    g.rfDelayBack = 0.0;
    g.rfDuration = 0.0;
    g.rfFraction = 0.5;
    g.rfName = "slice_";
    g.thickness = 0.0;
    g.ssamp = 0.0;
    g.ssDuration = 0.0;
    storeSystemDefaults(g);
    applyButterflyKindRules(g);
}

void initReadout(ReadoutGradient& g)
{
    storeButterflyKindDefaults(g, TYPE_READOUT, "readout_");
    g.acqTime = 0.0;
    g.delayBeforeAcq = 0.0;
    g.delayAfterAcq = 0.0;
    g.bandwidth = 0.0;
    g.echoFraction = 1.0;
    g.fov = 0.0;
    g.acqTimeFraction = 0.0;
    g.m1def = 0.0;
    g.numPointsFreq = 0;
    g.timeFromEcho = 0.0;
    g.timeToEcho = 0.0;
    g.roamp = 0.0;
    // The system's defaults, but for rollOut: the readout always writes one sample per line and
    // does not read "rollout".
    g.maxGrad = systemMaxGrad();
    g.resolution = kGradRaster;
    g.rollOut = 1;
    g.slewRate = systemSlewRate();
    g.gamma = systemGamma();
    g.writeToDiskFlag = 1;
    applyButterflyKindRules(g);
}

void initRefocus(GenericGradient& g)
{
    initLobeKind(g, TYPE_REFOCUS, "refocus_");
}

void initDephase(GenericGradient& g)
{
    initLobeKind(g, TYPE_DEPHASE, "dephase_");
}

void initPhase(GenericGradient& g)
{
    g.peAmp = 0.0;
    g.offsetAmp = 0.0;
    initLobeKind(g, TYPE_PHASE, "phase_");
}

void initReadoutFlowcomp(FlowcompGradient& g)
{
    initFlowcompKind(g, "flowcomp_readout_");
}

void initSliceFlowcomp(FlowcompGradient& g)
{
    initFlowcompKind(g, "flowcomp_slice_");
}

void initBandwidth(BandwidthInfo& b)
{
    b.acqTime = 0.0;
    b.bandwidth = 0.0;
    b.error = 0;
    b.numPoints = 0;
    b.readoutFraction = 1.0;
    b.resolution = kGradRaster;
}

}  // namespace orv
