// Generated RF shape files: "<userdir>/shapelib/<shapeFile>.RF".
#pragma once

#include <string>

#include "rf/rfpulse.h"

namespace orv {

// Writes the comment block, the keyword header and numPoints sample lines; echoes the header on
// the output sink when orvdisplay is nonzero. The file is written under a temporary name and
// renamed into place once complete. Any failure ends the run ("ERROR: Unable to access %s\n").
void writeRf(const RfPulse& rf);

// The keyword header of an RF shape file, as the echo shows it (each line beginning with a
// blank); the file holds the same lines behind a '#' (commentedLines).
struct RfKeywords {
    std::string version;  // the text after VERSION
    std::string type;
    std::string modulation;
    double exciteWidth = 0;
    double invertWidth = 0;
    double integral = 0;
    double rfFraction = 0;
    long steps = 0;
};
std::string rfKeywordLines(const RfKeywords& keys);
// Each line of `lines` behind a '#'.
std::string commentedLines(const std::string& lines);

// One sample line of an RF shape file, " %11.1f %11.1f %11.1f\n" of phase (degrees), amplitude
// and the gate 1.0, appended to `out`.
void appendRfSample(std::string& out, double phase, double amplitude);

}  // namespace orv
