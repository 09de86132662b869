// The RF shape generators that genRf dispatches to, and the Bloch-simulated integrals of the
// hyperbolic-secant kinds. Each generator is called with stem, pulseName, rfcoil, rfDuration,
// flip, flipMult, rof1 and rof2 filled; on success it leaves a nonzero generatorType, the written
// shape file, the header, bandwidth, the rounded rfDuration and the generated name in pulseName.
#pragma once

#include <string>

#include "rf/rfpulse.h"

namespace orv {

void gaussRf(RfPulse& rf);   // "ORVgauss"
void sincRf(RfPulse& rf);    // "ORVsinc"
void maoRf(RfPulse& rf);     // "mao"
void hsRf(RfPulse& rf);      // "HS"
void hsafpRf(RfPulse& rf);   // "HS-AFP"
void htahpRf(RfPulse& rf);   // "HT-AHP"
void htbir4Rf(RfPulse& rf);  // "HT-BIR4"

// Peak-field searches by Bloch simulation (rf/bloch.h); each writes the "<shapeFile>.sim" table
// of its trials and sets header.integral. simintRf searches B1 = 10, 20, .. 100000 rad/s for
// Mz <= targetMz, simAFPintRf B1 = 250, 500, .. 100000 rad/s for Mz <= -0.99. They return 0, or
// the code stored in rf.error and reported (integral untouched): 34 for a target of 1 or more,
// 47 for a duration that is not positive, 36 for arrays shorter than numPoints, 4 for a
// resolution, sample or trial Mz that is not a finite number (no table written), 24 for a
// shapeFile that cannot name a file. A search that meets its target with no field of its
// grid warns, naming the pulse, and sets the integral from the field after the last.
int simintRf(RfPulse& rf, double targetMz);
int simAFPintRf(RfPulse& rf);

// Appends one trial line of a ".sim" table: the bytes of "%f\t%f\n" with b1 and z.
void appendSimTableLine(std::string& out, double b1, double z);

}  // namespace orv
