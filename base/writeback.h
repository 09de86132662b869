// Write-back of computed values to host parameters as host macro lines.
#pragma once

namespace orv {

void putarray(const char* name, const double* values, int count);
void putvalue(const char* name, double value);
void putstring(const char* name, const char* value);

}  // namespace orv
