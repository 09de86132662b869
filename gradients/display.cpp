// Labelled dumps of the gradient kinds. Every line's text is fixed; the layout is the library's
// (52-character banners, values at column 24, a closing rule of 52 dashes).
#include <string>

#include "base/output.h"
#include "engine/dump.h"
#include "engine/format.h"
#include "gradients/kinds.h"

namespace orv {

namespace {

// Durations, moments, slew rates and resolutions go through this scientific form, while
// amplitudes, the FOV and fractions are printed directly with %f or %1.8f.
std::string eng(double v)
{
    return doubleToScientificString(v);
}
// Every flag field (enableButterfly, rollOut, writeToDiskFlag) is printed through this as the
// library's true/false text rather than as a number.
std::string flag(std::int32_t v)
{
    return getTrueFalseString(v);
}

// Most headings passed here carry their own leading "\n", so the blank line before a section comes
// from the text and not from this wrapper.
void banner(const char* text)
{
    dumpBanner(text);
}

// Line formats of the crusher and plateau sections of a butterfly dump. The slice-select and
// readout dumps print the same sections; the readout's labels carry one more tab.
struct SectionFormats {
    const char* amplitude;
    const char* calcFlag;
    const char* totalDuration;
    const char* moment;
    // Crusher 1 ends with rampToSs and crusher 2 ends with rampToZero. The plateau between them
    // uses only amplitude and duration.
    const char* rampToCr;
    const char* rampToSs;
    const char* rampToZero;
    const char* duration;
};

// The tab counts line these values up with the other lines of the slice-select dump.
constexpr SectionFormats kSliceSections{
    "   Amplitude:\t\t%1.8f\t[G/cm]\n",   "   Calculation Flag:\t%s\n",
    "   Total Duration:\t%s\t[s]\n",      "   Moment 0:\t\t%s\t[G/cm * s]\n",
    "   Ramp To Cr Duration:\t%s\t[s]\n", "   Ramp To SS Duration:\t%s\t[s]\n",
    "   Ramp To Zero Dur:\t%s\t[s]\n",    "   Duration:\t\t%s\t[s]\n",
};

// This has the same labels as kSliceSections with one more tab each, matching the readout dump's
// wider label column.
constexpr SectionFormats kReadoutSections{
    "   Amplitude:\t\t\t%1.8f\t[G/cm]\n",   "   Calculation Flag:\t\t%s\n",
    "   Total Duration:\t\t%s\t[s]\n",      "   Moment 0:\t\t\t%s\t[G/cm * s]\n",
    "   Ramp To Cr Duration:\t\t%s\t[s]\n", "   Ramp To SS Duration:\t\t%s\t[s]\n",
    "   Ramp To Zero Dur:\t\t%s\t[s]\n",    "   Duration:\t\t\t%s\t[s]\n",
};

// The first five lines of a crusher section.
void crusherLines(const SectionFormats& f, double amp, std::int32_t calcFlag, double total,
                  double m0, double rampToCr)
{
    // The crusher amplitude uses the fixed %1.8f form from the format table, not eng(), so it
    // prints as a decimal like the dump's other amplitudes.
    outputf(f.amplitude, amp);
    outputf(f.calcFlag, getCalcFlagString(calcFlag).c_str());
    outputf(f.totalDuration, eng(total).c_str());
    outputf(f.moment, eng(m0).c_str());
    outputf(f.rampToCr, eng(rampToCr).c_str());
}

// Crusher 1, the plateau between the crushers (its heading, amplitude and duration) and
// crusher 2 of a slice-select or readout record.
template <typename Record>
void butterflySections(const Record& g, const SectionFormats& f, const char* plateauHeading,
                       double plateauAmp, double plateauDuration)
{
    // The order is: crusher 1's five shared lines and its ramp to the slice-select plateau, then
    // the plateau heading with the caller's amplitude and duration, then crusher 2's five lines
    // and its ramp to zero.
    banner("\n---- Crusher 1 ----");
    crusherLines(f, g.cr1amp, g.cr1calcFlag, g.cr1TotalDuration, g.cr1m0, g.cr1RampToCrDuration);
    outputf(f.rampToSs, eng(g.cr1RampToSsDuration).c_str());
    banner(plateauHeading);
    outputf(f.amplitude, plateauAmp);
    outputf(f.duration, eng(plateauDuration).c_str());
    banner("\n---- Crusher 2 ----");
    crusherLines(f, g.cr2amp, g.cr2calcFlag, g.cr2TotalDuration, g.cr2m0, g.cr2RampToCrDuration);
    outputf(f.rampToZero, eng(g.cr2RampToZeroDuration).c_str());
}

// The lines from "Name" to "Slew Rate" that the phase-encode and refocus / dephase dumps share.
void lobeLines(const GenericGradient& g)
{
    // displayPhase and displayRefocusContents both call this right after their moment lines, so
    // the lines from Name to Slew Rate read the same in both dumps.
    outputf("Name:\t\t\t%s\n", g.name.c_str());
    outputf("Number of Points:\t%ld\n", static_cast<long>(g.numPoints));
    outputf("Ramp Shape:\t\t%s\n", getFunction(g.rampShape).c_str());
    outputf("Ramp Time:\t\t%s\t[s]\n", eng(g.tramp).c_str());
    outputf("Resolution:\t\t%s\t[s]\n", eng(g.resolution).c_str());
    outputf("RollOut:\t\t%s\n", flag(g.rollOut).c_str());
    outputf("Shape:\t\t\t%s\n", getGenericShape(g.shape).c_str());
    outputf("Slew Rate:\t\t%s\t[[G/cm] / s]\n", eng(g.slewRate).c_str());
}

// One lobe's heading and summary in the flow-compensation dump.
void flowcompLobe(const char* heading, double amp, double duration, double tramp,
                  std::int32_t shape)
{
    // The Shape line ends in "\n\n", which leaves a blank line before the next heading, since
    // these lobe headings have no leading newline.
    banner(heading);
    outputf("Amplitude:\t\t%f\t[G/cm]\n", amp);
    outputf("Duration:\t\t%s\t[s]\n", eng(duration).c_str());
    outputf("Ramp Time:\t\t%s\t[s]\n", eng(tramp).c_str());
    outputf("Shape:\t\t\t%s\n\n", getGenericShape(shape).c_str());
}

}  // namespace

void displaySlice(const SliceSelectGradient& g)
{
    // A butterfly banner is chosen by any nonzero enableButterfly, but only the value 1 drops the
    // ramp lines and adds the crusher sections. For example, a value of 2 prints the butterfly
    // banner and the Slice Select Amplitude line, still prints Ramp Time and Ramp Shape, and
    // prints no crusher sections.
    const bool butterfly = g.enableButterfly != 0;
    const bool isOne = g.enableButterfly == 1;
    banner(butterfly ? "\n------------ BUTTERFLY SLICE SELECT ----------------"
                     : "\n----------------- SLICE SELECT ---------------------");
    outputf("Amplitude:\t\t%1.8f\t[G/cm]\n", g.amp);
    if (butterfly) outputf("Slice Select Amplitude:\t%1.8f\t[G/cm]\n", g.ssamp);
    outputf("Duration:\t\t%s\t[s]\n", eng(g.duration).c_str());
    outputf("Enable Butterfly:\t%s\n", flag(g.enableButterfly).c_str());
    outputf("Error:\t\t\t%i\n", g.error);
    outputf("Max. Overall Amp.:\t%1.8f\t[G/cm]\n", g.amp);
    outputf("Maximum Amplitude:\t%1.8f\t[G/cm]\n", g.maxGrad);
    outputf("Moment 0th:\t\t%s\t[G/cm * s]\n", eng(g.m0).c_str());
    outputf("Moment 0th To Refocus:\t%s\t[G/cm * s]\n", eng(g.m0ref).c_str());
    outputf("Moment 0th To Dephase:\t%s\t[G/cm * s]\n", eng(g.m0def).c_str());
    outputf("Moment 1st:\t\t%s\t[G/cm * s^2]\n", eng(g.m1).c_str());
    outputf("Moment 1st To Refocus:\t%s\t[G/cm * s^2]\n", eng(g.m1ref).c_str());
    outputf("Name:\t\t\t%s\n", g.name.c_str());
    outputf("Number of Points:\t%ld\n", static_cast<long>(g.numPoints));
    outputf("Pad Duration Back:\t%s\t[s]\n", eng(g.padBack).c_str());
    outputf("Pad Duration Front:\t%s\t[s]\n", eng(g.padFront).c_str());
    outputf("Plateau duration:\t%s\t[s]\n", eng(g.plateauDuration).c_str());
    // When enableButterfly is 1, the plateau's Ramp Time and Ramp Shape are left out here, and the
    // crusher sections at the end list each ramp duration separately.
    if (!isOne) {
        outputf("Ramp Time:\t\t%s\t[s]\n", eng(g.tramp).c_str());
        outputf("Ramp Shape:\t\t%s\n", getFunction(g.rampShape).c_str());
    }
    outputf("Resolution:\t\t%s\t[s]\n", eng(g.resolution).c_str());
    outputf("RF Bandwidth:\t\t%s\t[Hz]\n", eng(g.rfBandwidth).c_str());
    outputf("RF Delay Front:\t\t%s\t[s]\n", eng(g.rfDelayFront).c_str());
    outputf("RF Delay Back:\t\t%s\t[s]\n", eng(g.rfDelayBack).c_str());
    outputf("RF Duration:\t\t%s\t[s]\n", eng(g.rfDuration).c_str());
    outputf("RF fraction:\t\t%f\n", g.rfFraction);
    outputf("time from RF center to gradient end:\t\t%s\t[s]\n", eng(g.rfCenterBack).c_str());
    outputf("time from gradient start to RF center:\t\t%s\t[s]\n", eng(g.rfCenterFront).c_str());
    outputf("RF Pulse Name:\t\t%s\n", g.rfName.c_str());
    outputf("RollOut:\t\t%s\n", flag(g.rollOut).c_str());
    outputf("Slew Rate:\t\t%s\t[[G/cm] / s]\n", eng(g.slewRate).c_str());
    outputf("Slice Thickness:\t%f\t[mm]\n", g.thickness);
    outputf("Write to Disk:\t\t%s\n", flag(g.writeToDiskFlag).c_str());
    // The slice-select plateau in the butterfly sections shows ssamp and ssDuration, which are
    // separate from the overall amp and duration printed above.
    if (isOne)
        butterflySections(g, kSliceSections, "\n---- Slice Select ----", g.ssamp, g.ssDuration);
    // The dashed rule closes the dump; every display function here ends with one, and
    // displayBandwidth writes its own.
    dumpRule();
}

void displayReadout(const ReadoutGradient& g)
{
    // This is the same split as displaySlice: any nonzero value picks the butterfly banner and the
    // Readout Amplitude line, and only 1 swaps the ramp lines for crusher sections.
    const bool butterfly = g.enableButterfly != 0;
    const bool isOne = g.enableButterfly == 1;
    banner(butterfly ? "\n--------------- BUTTERFLY READOUT ------------------"
                     : "\n------------------ READOUT -------------------------");
    outputf("Acquisition Time:\t\t%s\t[s]\n", eng(g.acqTime).c_str());
    outputf("Acquisition Time (fraction):\t%s\t[s]\n", eng(g.acqTimeFraction).c_str());
    outputf("Amplitude:\t\t\t%1.8f\t[G/cm]\n", g.amp);
    if (butterfly) outputf("Readout Amplitude:\t\t%1.8f\t[G/cm]\n", g.roamp);
    outputf("Bandwidth:\t\t\t%s\t[Hz]\n", eng(g.bandwidth).c_str());
    outputf("Delay Before Acq.:\t\t%s\t[s]\n", eng(g.delayBeforeAcq).c_str());
    outputf("Delay After Acq.:\t\t%s\t[s]\n", eng(g.delayAfterAcq).c_str());
    outputf("Duration:\t\t\t%s\t[s]\n", eng(g.duration).c_str());
    outputf("Echo Fraction:\t\t\t%f\t[s]\n", g.echoFraction);
    outputf("Enable Butterfly:\t\t%s\n", flag(g.enableButterfly).c_str());
    outputf("Error:\t\t\t\t%i\n", g.error);
    outputf("Field of View (FOV):\t\t%f\t[mm]\n", g.fov);
    outputf("Maximum Amplitude:\t\t%1.8f\t[G/cm]\n", g.maxGrad);
    outputf("Moment 0th:\t\t\t%s\t[G/cm * s]\n", eng(g.m0).c_str());
    outputf("Moment 0th To Dephase:\t\t%s\t[G/cm * s]\n", eng(g.m0def).c_str());
    outputf("Moment 0th To Rephase:\t\t%s\t[G/cm * s]\n", eng(g.m0ref).c_str());
    outputf("Moment 1st:\t\t\t%s\t[G/cm * s^2]\n", eng(g.m1).c_str());
    outputf("Moment 1st To Dephase:\t\t%s\t[G/cm * s^2]\n", eng(g.m1def).c_str());
    outputf("Name:\t\t\t\t%s\n", g.name.c_str());
    outputf("Number of Points:\t\t%ld\n", static_cast<long>(g.numPoints));
    // Plateau Duration appears here only when enableButterfly is 0. With 1 it appears under the
    // Plateau heading of the butterfly sections, and with any other nonzero value it is not
    // printed at all.
    if (g.enableButterfly == 0)
        outputf("Plateau Duration:\t\t%s\t[s]\n", eng(g.plateauDuration).c_str());
    outputf("Points In Frequency:\t\t%ld\t\t[Pts]\n", static_cast<long>(g.numPointsFreq));
    outputf("Pad Duration Back:\t\t%s\t[s]\n", eng(g.padBack).c_str());
    outputf("Pad Duration Front:\t\t%s\t[s]\n", eng(g.padFront).c_str());
    if (!isOne) {
        outputf("Ramp Shape:\t\t\t%s\n", getFunction(g.rampShape).c_str());
        outputf("Ramp Time:\t\t\t%s\t[s]\n", eng(g.tramp).c_str());
    }
    outputf("Resolution:\t\t\t%s\t[s]\n", eng(g.resolution).c_str());
    outputf("Slew Rate:\t\t%s\t[[G/cm] / s]\n", eng(g.slewRate).c_str());
    outputf("Time to echo:\t\t\t%s\t[s]\n", eng(g.timeToEcho).c_str());
    outputf("Time from echo:\t\t\t%s\t[s]\n", eng(g.timeFromEcho).c_str());
    outputf("RollOut:\t\t\t%s\n", flag(g.rollOut).c_str());
    outputf("Write to Disk:\t\t\t%s\n", flag(g.writeToDiskFlag).c_str());
    // The readout plateau shows roamp and plateauDuration, so with value 1 the plateau duration is
    // printed only in this section.
    if (isOne)
        butterflySections(g, kReadoutSections, "\n---- Plateau ----", g.roamp, g.plateauDuration);
    dumpRule();
}

// Phase-encode values (peAmp, offsetAmp, the user offsets, increment, steps) come before and after
// the shared lobe lines, and Steps sits just after Slew Rate.
void displayPhase(const GenericGradient& g)
{
    banner("\n-------------------- PHASE -------------------------");
    outputf("Max Amplitude:\t\t%f\t[G/cm]\n", g.amp);
    outputf("Max Grad:\t\t%f\t[G/cm]\n", g.maxGrad);
    outputf("PE amplitude:\t\t%f\t[G/cm]\n", g.peAmp);
    outputf("Offset Amplitude:\t%f\t[G/cm]\n", g.offsetAmp);
    outputf("User Amp Offset:\t%f\t[G/cm]\n", g.userAmpOffset);
    outputf("User Area Offset:\t%s\t[G/cm * s]\n", eng(g.userAreaOffset).c_str());
    outputf("Calculation Flag:\t%s\n", getCalcFlagString(g.calcFlag).c_str());
    outputf("Duration:\t\t%s\t[s]\n", eng(g.duration).c_str());
    outputf("Error:\t\t\t%i\n", g.error);
    outputf("Field of View (FOV):\t%f\t[mm]\n", g.fov);
    outputf("Increment:\t\t%f\t[G/cm]\n", g.increment);
    outputf("Moment 0th:\t\t%s\t[G/cm * s]\n", eng(g.m0).c_str());
    outputf("Moment 1st:\t\t%s\t[G/cm * s^2]\n", eng(g.m1).c_str());
    lobeLines(g);
    outputf("Steps:\t\t\t%ld\n", static_cast<long>(g.steps));
    outputf("Write to Disk:\t\t%s\n", flag(g.writeToDiskFlag).c_str());
    dumpRule();
}

// This prints no heading of its own. displayRefocus and displayDephase print their banners and
// then call it, so the two dumps differ only in the banner line.
void displayRefocusContents(const GenericGradient& g)
{
    outputf("Amplitude:\t\t%f\t[G/cm]\n", g.amp);
    outputf("Balancing 0th Moment:\t%s\t[G/cm * s]\n", eng(g.balancingM0).c_str());
    outputf("Calculation Flag:\t%s\n", getCalcFlagString(g.calcFlag).c_str());
    outputf("Error:\t\t\t%i\n", g.error);
    outputf("Duration:\t\t%s\t[s]\n", eng(g.duration).c_str());
    outputf("Maximum Amplitude:\t%1.8f\t[G/cm]\n", g.maxGrad);
    outputf("Moment 0th:\t\t%s\t[G/cm * s]\n", eng(g.m0).c_str());
    outputf("Moment 1st:\t\t%s\t[G/cm * s^2]\n", eng(g.m1).c_str());
    lobeLines(g);
    outputf("Write to Disk:\t\t%s\n", flag(g.writeToDiskFlag).c_str());
    dumpRule();
}

// This is the refocus banner followed by the shared refocus/dephase contents.
void displayRefocus(const GenericGradient& g)
{
    banner("\n------------------ REFOCUS -------------------------");
    displayRefocusContents(g);
}

// This is the dephase banner followed by the same contents as the refocus dump.
void displayDephase(const GenericGradient& g)
{
    banner("\n------------------ DEPHASE -------------------------");
    displayRefocusContents(g);
}

// The summary comes first: the overall amplitude, each lobe's amplitude, duration, ramp and the
// shape of its embedded record, the separation's duration, and the combined values. The full dumps
// of the embedded lobe and separation records follow under their own banners.
void displayFlowcompContents(const FlowcompGradient& g)
{
    outputf("Amplitude:\t\t%f\t[G/cm]\n", g.amp);
    // The lobe shape is read from the embedded record g.lobe1, while amplitude, duration and ramp
    // time come from the flowcomp record's own lobe1 fields.
    flowcompLobe("---- LOBE 1 ----", g.lobe1Amp, g.lobe1Duration, g.lobe1Tramp, g.lobe1.shape);
    banner("---- LOBE SEPARATION ----");
    outputf("Duration:\t\t%s\t[s]\n", eng(g.separationDuration).c_str());
    flowcompLobe("---- LOBE 2 ----", g.lobe2Amp, g.lobe2Duration, g.lobe2Tramp, g.lobe2.shape);
    banner("---- OTHER PARAMETERS ----");
    outputf("Combined duration:\t%s\n", eng(g.duration).c_str());
    outputf("Combined Moment 0:\t%s\t[G/cm * s]\n", eng(g.m0).c_str());
    outputf("Combined Moment 1:\t%s\t[G/cm * s^2]\n", eng(g.m1).c_str());
    outputf("Duration:\t\t%s\t[s]\n", eng(g.duration).c_str());
    outputf("Error:\t\t\t%i\n", g.error);
    outputf("Max. Gradient:\t\t%f\t[G/cm]\n", g.maxGrad);
    outputf("Name:\t\t\t%s\n", g.name.c_str());
    outputf("Number of Points:\t%ld\n", static_cast<long>(g.numPoints));
    outputf("Resolution:\t\t%s\t[s]\n", eng(g.resolution).c_str());
    outputf("RollOut:\t\t%s\n", flag(g.rollOut).c_str());
    outputf("Write to Disk:\t\t%s\n", flag(g.writeToDiskFlag).c_str());
    banner("\n------------------- LOBE 1 -------------------------");
    // The embedded records are dumped through their own kinds' contents functions, so their lines
    // follow the generic and primitive layouts rather than the flowcomp one.
    displayGenericContents(g.lobe1);
    banner("\n---------------LOBE SEPARATION ---------------------");
    displayPrimitiveContents(g.separation);
    banner("\n------------------- LOBE 2 -------------------------");
    displayGenericContents(g.lobe2);
    dumpRule();
}

// This is the readout banner followed by the shared flowcomp contents.
void displayReadoutFlowcomp(const FlowcompGradient& g)
{
    banner("\n------------------- READOUT FLOWCOMP ------------------");
    displayFlowcompContents(g);
}

// This is the slice banner followed by the same flowcomp contents as the readout dump.
void displaySliceFlowcomp(const FlowcompGradient& g)
{
    banner("\n------------------ SLICE FLOWCOMP -----------------");
    displayFlowcompContents(g);
}

// The bandwidth dump opens with two newlines and closes with its own dashed line plus an extra
// blank line, written through outputText instead of dumpRule.
void displayBandwidth(const BandwidthInfo& b)
{
    banner("\n\n------------------- BANDWIDTH ----------------------");
    outputf("Acquisition time (AT):\t%s\t[s]\n", eng(b.acqTime).c_str());
    outputf("Points:\t\t\t%ld\t\t[Pts]\n", static_cast<long>(b.numPoints));
    outputf("Bandwidth:\t\t%s\t[HZ]\n", eng(b.bandwidth).c_str());
    outputf("Readout fraction:\t%f\t[s]\n", b.readoutFraction);
    outputf("Resolution:\t\t%s\t[s]\n", eng(b.resolution).c_str());
    outputf("Error:\t\t\t%i\n", b.error);
    // This literal rule and trailing blank line end the bandwidth dump in place of the dumpRule
    // call that the other dumps make.
    outputText("----------------------------------------------------\n\n");
}

}  // namespace orv
