// RF shape files as the library reads them (the keyword header of "<pulseName>.RF" in a
// "shapelib" directory) and the RF building blocks init_rf and shape_rf.
#pragma once

#include "rf/rfpulse.h"

namespace orv {

// Reads the header keywords of the pulse's shape file into rf.header. Failure: error 24 (no such
// readable file, or an unusable name) or 23 (a required keyword missing or its value unusable),
// reported; error is left as it was on success. Prints the pulse when rf.display is 3.
void readRfPulse(RfPulse& rf);

// A pulse played from an existing shape file, with the width the host will play.
void init_rf(RfPulse& rf, const char* name, double duration, double flip, double rof1, double rof2);
// A pulse synthesised by a generator when the name is a generator name, else read from its file
// with its bandwidth from the header by the flip rule.
void shape_rf(RfPulse& rf, const char* stem, const char* name, double duration, double flip,
              double rof1, double rof2);

}  // namespace orv
