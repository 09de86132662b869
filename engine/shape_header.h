// The header of a gradient shape file: reading its four keywords back, and writing its lines.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orv {

struct GradientHeader {
    std::int32_t error = 0;
    std::string name;
    std::int32_t numPoints = 0;  // 100 after init
    double resolution = 0;       // s, kGradRaster after init
    double strength = 0;         // G/cm, 2.3 after init

    bool operator==(const GradientHeader&) const = default;
};

void initGradientHeader(GradientHeader& header);
// Reads NAME:, POINTS:, RESOLUTION:, STRENGTH: (each searched from the file's start). A missing
// keyword, a missing value or an over-long or malformed token stores and reports 25.
void readGradientHeader(GradientHeader& header, std::FILE* file);
// The six header lines ("%f" for resolution and strength). Returns false when a write failed.
bool writeGradientHeader(const GradientHeader& header, std::FILE* file);
// The same six lines as text (for writing through writeFileReplacing).
std::string formatGradientHeader(const GradientHeader& header);

}  // namespace orv
