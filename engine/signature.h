// Values of a written-shape registry signature: each printed as the registry compares it,
// followed by one blank. Reals carry full precision ("%.17g"), so that requests that differ in
// any digit get different files.
#pragma once

#include <string>

namespace orv {

void appendSignatureReal(std::string& text, double value);
void appendSignatureInt(std::string& text, long value);

}  // namespace orv
