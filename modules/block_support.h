// What the building blocks share: names that may be null and the write-back of one computed
// value (their first-element gate is firstElementGate, base/state.h).
#pragma once

#include "base/state.h"
#include "base/writeback.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv {

// A caller's name, a null one counting as empty.
inline const char* nameText(const char* name)
{
    return name ? name : "";
}

// Writes `value` back to the host parameter `name` unless the name is empty.
inline void writeBack(const char* name, double value)
{
    if (name && *name) putvalue(name, value);
}

// Crusher, plateau, crusher: both crushers of one amplitude and total duration, solved for their
// moments (the slice-select and readout records name these fields alike).
template <typename Record>
void setButterflyCrushers(Record& g, double amp, double duration)
{
    g.enableButterfly = 1;
    g.cr1calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr2calcFlag = MOMENT_FROM_DURATION_AMPLITUDE;
    g.cr1amp = amp;
    g.cr2amp = amp;
    g.cr1TotalDuration = duration;
    g.cr2TotalDuration = duration;
}

}  // namespace orv
