// Placeholder generators: until the real ones are in, a generator name has no generator behind
// it, so the pulse stays a file shape (generatorType 0, name unchanged).
#include "rf/generators.h"

namespace orv {

void gaussRf(RfPulse&) {}
void sincRf(RfPulse&) {}
void maoRf(RfPulse&) {}
void hsRf(RfPulse&) {}
void hsafpRf(RfPulse&) {}
void htahpRf(RfPulse&) {}
void htbir4Rf(RfPulse&) {}
void simintRf(RfPulse&, double) {}
void simAFPintRf(RfPulse&) {}

}  // namespace orv
