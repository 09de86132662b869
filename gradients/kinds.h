// The imaging gradient kinds: slice select, readout, flow compensation and the spectral-width
// record, the refocus / dephase / phase-encode kinds of the generic record, their constructors,
// calculations and labelled dumps.
//
// Units: amplitudes G/cm, times s, zeroth moments G/cm*s, first moments G/cm*s^2, slew rates
// (G/cm)/s, thickness and field of view mm, bandwidths Hz, gamma Hz/G.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/gate.h"
#include "engine/generic.h"
#include "engine/primitive.h"
#include "rf/rfpulse.h"

namespace orv {

// Slice-select gradient under a selective RF pulse (tag TYPE_SLICE_SELECT). Zero at process
// start; initSliceSelect stores the defaults.
struct SliceSelectGradient : GradientHead {
    double amp = 0;                    // out: largest sample magnitude
    std::vector<double> dataPoints;    // out: sampled waveform
    double duration = 0;               // in (validated) and out
    std::int32_t enableButterfly = 0;  // in: 0 trapezoid, 1 crusher / plateau / crusher
    std::int32_t error = 0;
    double maxGrad = 0;
    double m0 = 0;
    double m0def = 0;  // out: m0 - m0ref, moment before the RF centre
    double m0ref = 0;  // out: moment from the RF centre to the gradient end
    double m1 = 0;
    double m1ref = 0;  // out: first moment from the RF centre, time from there
    std::string name;
    std::int32_t numPoints = 0;
    double padFront = 0;
    double padBack = 0;
    double plateauDuration = 0;
    std::int32_t rampShape = 0;  // MathFunction of the ramps
    double tramp = 0;
    double resolution = 0;
    double rfBandwidth = 0;
    double rfCenterBack = 0;
    double rfCenterFront = 0;
    double rfDelayFront = 0;
    double rfDelayBack = 0;
    double rfDuration = 0;
    double rfFraction = 0;
    std::string rfName;
    std::int32_t rollOut = 0;
    double slewRate = 0;
    double thickness = 0;  // mm
    double gamma = 0;
    std::int32_t writeToDiskFlag = 0;
    double cr1amp = 0;
    std::int32_t cr1calcFlag = 0;
    double cr1TotalDuration = 0;
    double cr1m0 = 0;
    double cr1RampToCrDuration = 0;
    double cr1RampToSsDuration = 0;
    double ssamp = 0;       // out: plateau amplitude
    double ssDuration = 0;  // out (butterfly): slice-select section duration
    double cr2amp = 0;
    std::int32_t cr2calcFlag = 0;
    double cr2TotalDuration = 0;
    double cr2m0 = 0;
    double cr2RampToCrDuration = 0;
    double cr2RampToZeroDuration = 0;
    BlockMemo blocks;  // what the gated building blocks left in the record (base/gate.h)
};

// Readout gradient (tag TYPE_READOUT).
struct ReadoutGradient : GradientHead {
    double acqTime = 0;
    double delayBeforeAcq = 0;
    double delayAfterAcq = 0;
    double amp = 0;
    double bandwidth = 0;  // Hz
    std::vector<double> dataPoints;
    double duration = 0;
    double echoFraction = 0;  // echo position in the window, 0.5 to 1.5
    std::int32_t enableButterfly = 0;
    std::int32_t error = 0;
    double fov = 0;  // mm
    double acqTimeFraction = 0;
    double maxGrad = 0;
    double m0 = 0;
    double m0ref = 0;  // out: moment from the echo to the gradient end
    double m0def = 0;  // out: moment from the gradient start to the echo
    double m1 = 0;
    double m1def = 0;
    std::string name;
    std::int32_t numPoints = 0;
    std::int32_t numPointsFreq = 0;  // complex points of the acquisition
    double padFront = 0;
    double padBack = 0;
    std::int32_t rampShape = 0;
    double tramp = 0;
    double timeFromEcho = 0;
    double timeToEcho = 0;
    double resolution = 0;
    std::int32_t rollOut = 0;
    double slewRate = 0;
    double gamma = 0;
    std::int32_t writeToDiskFlag = 0;
    double cr1amp = 0;
    std::int32_t cr1calcFlag = 0;
    double cr1TotalDuration = 0;
    double cr1m0 = 0;
    double cr1RampToCrDuration = 0;
    double cr1RampToSsDuration = 0;
    double plateauDuration = 0;
    double roamp = 0;  // out: readout plateau amplitude
    double cr2amp = 0;
    std::int32_t cr2calcFlag = 0;
    double cr2TotalDuration = 0;
    double cr2m0 = 0;
    double cr2RampToCrDuration = 0;
    double cr2RampToZeroDuration = 0;
    BlockMemo blocks;  // what the gated building blocks left in the record (base/gate.h)
};

// Two-lobe flow compensation, one record for the slice and the readout variant
// (tag TYPE_FLOWCOMP). No slew-rate and no gamma field.
struct FlowcompGradient : GradientHead {
    double amp = 0;
    double lobe1Amp = 0;
    double lobe2Amp = 0;
    std::int32_t calcFlag = 0;
    std::vector<double> dataPoints;
    double duration = 0;
    double lobe1Duration = 0;
    double lobe2Duration = 0;
    double separationDuration = 0;
    std::int32_t error = 0;
    GenericGradient lobe1;
    PrimitiveGradient separation;
    GenericGradient lobe2;
    double maxGrad = 0;
    std::string name;
    std::int32_t numPoints = 0;
    double lobe1Tramp = 0;
    double lobe2Tramp = 0;
    double resolution = 0;
    std::int32_t rollOut = 0;
    std::int32_t writeToDiskFlag = 0;
    double m0 = 0;
    double m1 = 0;
};

// The spectral-width rule's record (no tag): of acquisition time, points and spectral width,
// two give the third.
struct BandwidthInfo {
    double acqTime = 0;    // s
    double bandwidth = 0;  // Hz
    std::int32_t error = 0;
    std::int32_t numPoints = 0;  // real and imaginary points counted apart
    double readoutFraction = 0;  // shown in the dump only
    double resolution = 0;       // shown in the dump only

    bool operator==(const BandwidthInfo&) const = default;
};

// ---- constructors (never fail, report nothing) -----------------------------------------------

void initSliceSelect(SliceSelectGradient& g);
void initReadout(ReadoutGradient& g);
// Refocus (type 2, "refocus_"), dephase (3, "dephase_") and phase-encode (4, "phase_") kinds of
// the generic record: calc flag 3, balancingFactor 1.0, linear ramps. Refocus and dephase leave
// peAmp and offsetAmp as they were; initPhase zeroes them.
void initRefocus(GenericGradient& g);
void initDephase(GenericGradient& g);
void initPhase(GenericGradient& g);
void initReadoutFlowcomp(FlowcompGradient& g);
void initSliceFlowcomp(FlowcompGradient& g);
void initBandwidth(BandwidthInfo& b);

// ---- calculations: the outcome is the record's fields, `error` among them ------------------

void calcSlice(SliceSelectGradient& g, RfPulse& rf);
// The plateau (G/cm) that selects the slice of `g` (its thickness in mm) for a pulse of
// `bandwidth` Hz.
inline double slicePlateau(double bandwidth, const SliceSelectGradient& g)
{
    return bandwidth / (0.1 * g.thickness * g.gamma);
}
void calcReadout(ReadoutGradient& g);
void calcBandwidth(BandwidthInfo& b);
void calcRefocus(GenericGradient& g);
void calcDephase(GenericGradient& g);
void calcPhase(GenericGradient& g);
// Flow compensation: a pair of opposed lobes that cancels the zeroth and first moment of the
// slice-select gradient before it (from the RF centre) or of the readout after it (up to the
// echo). Nothing is written into the neighbour's record.
void calcSliceFlowcomp(FlowcompGradient& g, const SliceSelectGradient& slice);
void calcReadoutFlowcomp(FlowcompGradient& g, const ReadoutGradient& readout);

// ---- dumps (through the library output sink; print whatever the record holds) ---------------

void displaySlice(const SliceSelectGradient& g);
void displayReadout(const ReadoutGradient& g);
void displayPhase(const GenericGradient& g);
void displayRefocus(const GenericGradient& g);
void displayDephase(const GenericGradient& g);
void displayRefocusContents(const GenericGradient& g);
void displayReadoutFlowcomp(const FlowcompGradient& g);
void displaySliceFlowcomp(const FlowcompGradient& g);
void displayFlowcompContents(const FlowcompGradient& g);
void displayBandwidth(const BandwidthInfo& b);

}  // namespace orv
