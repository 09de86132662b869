// Generated RF shape files: "<userdir>/shapelib/<shapeFile>.RF".
#pragma once

#include <string>

#include "rf/rfpulse.h"

namespace orv {

// Writes the comment block, the keyword header and numPoints sample lines; echoes the header on
// the output sink when orvdisplay is nonzero. The file is written under a temporary name and
// renamed into place once complete. Any failure ends the run ("ERROR: Unable to access %s\n").
void writeRf(const RfPulse& rf);

// One sample line of an RF shape file, " %11.1f %11.1f %11.1f\n" of phase (degrees), amplitude
// and the gate 1.0, appended to `out`.
void appendRfSample(std::string& out, double phase, double amplitude);

}  // namespace orv
