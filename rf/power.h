// RF transmitter power calibration from the "pulsecal" reference of the RF coil.
#pragma once

#include "rf/rfpulse.h"

namespace orv {

// Calibrated power level in dB of a pulse of duration T (s), integral I and flip p (degrees)
// against a reference hard pulse of width w (µs) reaching flip a at coarse power P (dB).
double rfPowerLevel(float w, float a, float P, double T, double I, double p);

// A power level (dB) as the transmitter's two settings: the coarse level rounded up to a whole
// dB, and the fine level (0 .. 4095 for the remaining attenuation) that makes up the difference.
struct PowerSplit {
    double coarse;
    double fine;
};
PowerSplit splitPower(double level);

// Sets rf.powerCoarse (dB) and rf.powerFine (0..4095). Returns the code this call stored in
// rf.error (0 when it stored none): 53 negative flip product, 54 no calibration file, 55 coil
// not in it, 56 unusable entry, 57 coarse power too large or not finite, 58 fine power too large.
int calcPower(RfPulse& rf, const char* coil);

// Names the power parameters, calibrates with rf.rfcoil, turns failures into messages and, on
// array element 1 with orvpower 0 and flip >= 0, writes the powers back unless this calibration
// failed.
void calc_rf(RfPulse& rf, const char* coarseParam, const char* fineParam);

}  // namespace orv
