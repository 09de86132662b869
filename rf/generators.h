// The RF shape generators that genRf dispatches to, and the Bloch-simulated integrals of the
// hyperbolic-secant kinds. Each generator is called with stem, pulseName, rfcoil, rfDuration,
// flip, flipMult, rof1 and rof2 filled; on success it leaves a nonzero generatorType, the written
// shape file, the header, bandwidth, the rounded rfDuration and the generated name in pulseName.
#pragma once

#include "rf/rfpulse.h"

namespace orv {

void gaussRf(RfPulse& rf);     // "ORVgauss"
void sincRf(RfPulse& rf);      // "ORVsinc"
void maoRf(RfPulse& rf);       // "mao"
void hsRf(RfPulse& rf);        // "HS"
void hsafpRf(RfPulse& rf);     // "HS-AFP"
void htahpRf(RfPulse& rf);     // "HT-AHP"
void htbir4Rf(RfPulse& rf);    // "HT-BIR4"

// Peak-field searches by Bloch simulation; set header.integral.
void simintRf(RfPulse& rf, double targetMz);
void simAFPintRf(RfPulse& rf);

}  // namespace orv
