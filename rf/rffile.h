// RF shape files as the library reads them (the keyword header of "<pulseName>.RF" in a
// "shapelib" directory) and the RF building blocks init_rf and shape_rf.
#pragma once

#include "rf/rfpulse.h"

namespace orv {

// Reads the header keywords of the pulse's shape file into rf.header. Failure: error 24 (no such
// readable file, or an unusable name) or 23 (a required keyword missing or its value unusable),
// reported; error is left as it was on success. Prints the pulse when rf.display is 3. A name
// that cannot name a file there (one that holds '/', '..', a blank or a control byte, or one
// too long for the host's buffer) is warned about, naming it and the rule, before the error.
void readRfPulse(RfPulse& rf);

// init_rf and shape_rf are gated blocks: they compute or keep the record as the gate of the
// building blocks rules (base/gate.h).
//
// A pulse played from an existing shape file, with the width the host will play. A width that
// is not a positive finite number (a width parameter the set lacks reads as 0) is error 47,
// reported at the call; a shape that cannot be read is error 24 or 23 with its message.
void init_rf(RfPulse& rf, const char* name, double duration, double flip, double rof1, double rof2);
// A pulse synthesised by a generator when the name is a generator name, else read from its file
// with its bandwidth from the header by the flip rule; a width as init_rf refuses it is error 47.
void shape_rf(RfPulse& rf, const char* stem, const char* name, double duration, double flip,
              double rof1, double rof2);

}  // namespace orv
