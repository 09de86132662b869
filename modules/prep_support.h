// What the preparation modules share: the check of the fine powers they compute, and the host's
// slice positions and slice-loop mode. Their own parameters are read with readParameters and
// their switches tested with switchedOn (base/params.h).
#pragma once

#include "base/params.h"

namespace orv {

// The fine powers a module plays lie on the transmitter's 0..4095 scale (within the library
// tolerance): any other ends the run, naming the entry, its value and where it came from.
void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin);

// The host's slice positions (pss) and the modules' per-slice lists hold host::maxSlices
// entries: a larger slice count ns ends the run, naming the function.
void requireSlicePositions(const char* function);
// The slice-loop mode that the per-slice list statements take: the second character of the
// host's seqcon. A seqcon too short to have one ends the run, naming the function.
char sliceListMode(const char* function);

}  // namespace orv
