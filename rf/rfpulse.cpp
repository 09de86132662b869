/*
 * Sets an RF pulse record and its shape-file header to defaults, prints both as labelled text
 * through the library output sink, and derives a bandwidth from the header. initRf writes only
 * some fields of the record and calls initRfHeader for the header; every other field keeps
 * whatever it held. headerBandwidth uses the flip rule to choose between the inversion and
 * excitation time-bandwidth products, then divides by the duration.
 */
#include "rf/rfpulse.h"

#include <cmath>

#include "base/output.h"
#include "base/state.h"
#include "engine/format.h"
#include "host/host.h"

namespace orv {

namespace {
// Closing line shared by both dumps.
constexpr const char* kRule = "----------------------------------------------------\n";
}  // namespace

void initRfHeader(RfHeader& header)
{
    header.exciteWidth = 0;
    header.integral = 0;
    header.invertWidth = 0;
    header.modulation.clear();
    header.rfFraction = 0.5;
    header.type.clear();
    header.version = 0;
}

void initRf(RfPulse& rf)
{
    // Only these fields: a synthesis relies on the earlier lobes, cutoff, mu and beta, and the
    // calibration on the parameter names, surviving a rebuild of the record.
    rf.bandwidth = 0;
    // Each new record takes the library-wide display level, so a level of 3 there makes reading
    // the shape file print the record.
    rf.display = orvdisplay;
    rf.flip = 90;
    rf.error = 0;
    rf.flipMult = 1;
    initRfHeader(rf.header);
    rf.powerCoarse = 0;
    rf.pulseName = "sinc";
    rf.powerFine = 0;
    rf.rfDuration = 0;
    // Blank and unblank times are copied from the host values as they stand when the record is
    // built.
    rf.rof1 = host::rof1;
    rf.rof2 = host::rof2;
    rf.sar = 0;
}

void displayRf(const RfPulse& rf)
{
    outputText("\n---------------------- RF --------------------------\n");
    outputf("Modulation:\t\t%s\n", rf.header.modulation.c_str());
    outputf("Duration:\t\t%s\t[s]\n", doubleToScientificString(rf.rfDuration).c_str());
    outputf("RF pulse bandwidth:\t%f\n", rf.bandwidth);
    outputf("Flip angle:\t\t%f\t[%c]\n", rf.flip, 176);
    outputf("Flip multiplier:\t\t%f\n", rf.flipMult);
    outputf("Time-BW Product:\t%f\n", rf.header.exciteWidth);
    outputf("Inversion TBW Product:\t%f\n", rf.header.invertWidth);
    outputf("Integral:\t\t%f\n", rf.header.integral);
    outputf("Refocus fraction:\t%f\n", rf.header.rfFraction);
    outputf("Power - Coarse:\t\t%f\t[dB]\n", rf.powerCoarse);
    outputf("Power - Fine:\t\t%f\n", rf.powerFine);
    outputf("Blank time:\t\t%s\n", doubleToScientificString(rf.rof1).c_str());
    outputf("Unblank time:\t\t%s\n", doubleToScientificString(rf.rof2).c_str());
    outputf("SAR:\t\t\t%f\t[W/kg]\n", rf.sar);
    outputf("Error:\t\t\t%i\n", static_cast<int>(rf.error));
    outputf("RF-pulse name:\t\t%s\n", rf.pulseName.c_str());
    outputf("Type:\t\t\t%s\n", rf.header.type.c_str());
    outputf("Version:\t\t%f\n", rf.header.version);
    outputText(kRule);
}

void displayRfHeader(const RfHeader& header)
{
    outputText("\n------------------- RF HEADER ----------------------\n");
    outputf("Version:\t\t%f\n", header.version);
    outputf("Type:\t\t\t%s\n", header.type.c_str());
    outputf("Modulation:\t\t%s\n", header.modulation.c_str());
    outputf("Time-BW Producy:\t%f\n", header.exciteWidth);
    outputf("Inversion TBW Product:\t%f\n", header.invertWidth);
    outputf("Integral:\t\t%f\n", header.integral);
    outputf("Refocus fraction:\t%f\n", header.rfFraction);
    outputText(kRule);
}

bool rfFlipIsInversion(double flip)
{
    // The tolerance keeps values a hair outside the range: 134.9999999999 and 225.0000000001 still
    // count as inversions, while 90 and 270 do not.
    const bool aboveLow = flip >= 135 || std::fabs(flip - 135) <= 1e-9;
    const bool belowHigh = flip <= 225 || std::fabs(flip - 225) <= 1e-9;
    return aboveLow && belowHigh;
}

double headerBandwidth(const RfPulse& rf)
{
    // For example, with flip 180, invertWidth 4 and rfDuration 0.002 s, the result is 4 / 0.002 =
    // 2000 Hz. A zero rfDuration is not checked here.
    return (rfFlipIsInversion(rf.flip) ? rf.header.invertWidth : rf.header.exciteWidth) /
           rf.rfDuration;
}

void resetRfState() {}

}  // namespace orv
