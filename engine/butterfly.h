// Butterfly crushers: crusher lobe, plateau and crusher lobe on one axis without a return to zero.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/primitive.h"

namespace orv {

// Working record of one butterfly calculation (no type tag). Fields in the order its dump prints
// them (the samples and gamma are not printed).
struct ButterflyGradient {
    double amp = 0;                  // in: expected peak, checked; out: largest section level
    std::vector<double> dataPoints;  // joined samples of the seven segments
    int32_t error = 0;
    double maxGrad = 0;
    double m0 = 0;
    double m1 = 0;
    std::string name;  // base name; after the calculation the registered file name
    int32_t numPoints = 0;
    double resolution = 0;
    int32_t rollOut = 0;
    double slewRate = 0;  // in: limit; out: largest slew rate of the segments
    double gamma = 0;
    int32_t writeToDiskFlag = 0;
    // Crusher 1 section (ramp1, crusher1, ramp2): level, calc flag, moment, duration.
    double cr1amp = 0;
    int32_t cr1calcFlag = 0;
    double cr1m0 = 0;
    double cr1TotalDuration = 0;
    // Slice-select plateau: level, mode 0 to 3, moment, duration.
    double ssamp = 0;
    int32_t sscalcFlag = 0;
    double ssm0 = 0;
    double ssTotalDuration = 0;
    // Crusher 2 section (ramp3, crusher2, ramp4): level, calc flag, moment, duration.
    double cr2amp = 0;
    int32_t cr2calcFlag = 0;
    double cr2m0 = 0;
    double cr2TotalDuration = 0;
    PrimitiveGradient ramp1;        // 0 -> cr1amp
    PrimitiveGradient crusher1;     // plateau at cr1amp
    PrimitiveGradient ramp2;        // cr1amp -> ssamp
    PrimitiveGradient sliceSelect;  // plateau at ssamp
    PrimitiveGradient ramp3;        // ssamp -> cr2amp
    PrimitiveGradient crusher2;     // plateau at cr2amp
    PrimitiveGradient ramp4;        // cr2amp -> 0
};

void initButterfly(ButterflyGradient& record);
void calcButterfly(ButterflyGradient& record);
void displayButterfly(const ButterflyGradient& record);

// Crusher-section solvers; crusherNumber is 1 or 2. A failure is stored in the section's
// crusher segment error (crusher1 or crusher2) and reported.
void momentFromDurationAmplitudeButterfly(ButterflyGradient& record, int32_t crusherNumber);
void amplitudeFromMomentDurationButterfly(ButterflyGradient& record, int32_t crusherNumber);
void durationFromMomentButterfly(ButterflyGradient& record, int32_t crusherNumber);
void momentFromDurationAmplitudeRampButterfly(ButterflyGradient& record, int32_t crusherNumber);
void amplitudeFromMomentDurationRampButterfly(ButterflyGradient& record, int32_t crusherNumber);
void durationFromMomentRampButterfly(ButterflyGradient& record, int32_t crusherNumber);

// Closed forms for one crusher section (nothing in the program calls them).
double adjustCrusherAmplitude(double up, double plateau, double down, double moment, double ssamp);
double crusherIdealMoment(double duration, double amplitude, double slewRate, double ssamp);

}  // namespace orv
