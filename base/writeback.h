// Write-back of computed values to host parameters as host macro lines.
#pragma once

namespace orv {

void putarray(const char* name, const double* values, int count);
void putvalue(const char* name, double value);
void putstring(const char* name, const char* value);

// While one lives, the library writes nothing back and reports nothing of its design (no
// write-back, error report block or its warning, orverror, dump): a block computing again, on a
// later element, what the element that computed it wrote back and reported already (a long
// waveform the gate holds once, base/gate.h). A shape file that cannot be written is still
// warned of, at each element that tries it. Scopes nest; a run's end (an abort) still ends the
// run.
class SilentComputation {
public:
    SilentComputation();
    ~SilentComputation();
    SilentComputation(const SilentComputation&) = delete;
    SilentComputation& operator=(const SilentComputation&) = delete;
};
// Whether a SilentComputation lives.
bool computingSilently();

}  // namespace orv
