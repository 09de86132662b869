// Zero fill of a sampled waveform and the merge of two gradient shape files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/generic.h"  // PadLocation

namespace orv {

// Request and result of one zero fill. Fields in the order its dump prints them (the samples are
// not printed).
struct ZeroFillGradient {
    std::vector<double> dataPoints;  // on entry the waveform; afterwards the padded waveform
    std::int32_t error = 0;          // status of the zero fill (its checks and the shape file)
    std::int32_t location = 0;       // PadLocation
    std::string name;                // base name; after writing, the registered file name
    double newDuration = 0;          // s; |.| <= 1e-9: not given. Afterwards the padded duration
    std::int32_t numPoints = 0;
    double resolution = 0;  // s
    std::int32_t rollOut = 0;
    double timeToPad = 0;  // s; |.| <= 1e-9: not given
    std::int32_t writeToDiskFlag = 0;
};

void initZeroFillGradient(ZeroFillGradient& record);
// Pad the record's waveform with zeros (back, front or both) to newDuration or by timeToPad and
// write it through the written-shape registry.
void zeroFillGradient(ZeroFillGradient& record);
void displayZeroFillGradient(const ZeroFillGradient& record);

// Join <name1>.GRD and <name2>.GRD of the user's shapelib into a new shape file named
// outName + k (outName "composite_grad_" when empty), both rescaled to the larger strength.
// Returns the number of samples written, or 0 after any failure.
std::int32_t mergeGradient(const std::string& name1, const std::string& name2,
                           std::string& outName);

}  // namespace orv
