// What the preparation modules share: the check of the fine powers they compute, and the host's
// slice positions and slice-loop mode. Their own parameters are read with readParameters and
// their switches tested with switchedOn (base/params.h).
#pragma once

#include "base/params.h"
#include "engine/generic.h"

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

// A lobe given its amplitude and duration (a crusher, a spoiler, a diffusion lobe) ramps to the
// amplitude and back at the system's slope gmax/trise, the oblique rule's longer trise included;
// where the two ramps outlast the duration, the generic calculation refuses the lobe without
// naming either. Said first (a warning in refuse's form), where the block computed the record
// this element and the calculation reaches that test: the lobe, its amplitude and duration by
// the parameters that set them, the ramps at the rise time in force, and what plays: the least
// duration and the most amplitude.
struct FixedLobe {
    const char* builder;  // the module's builder ("create_fatsat"), or null for the sequence's
    const char* what;     // "the crusher", "the spoiler"
    const char* amplitudeName;
    double amplitude;  // as the set gives it
    const char* durationName;
    double duration;  // as the set gives it
};
void nameRampsBeyondDuration(const GenericGradient& g, const FixedLobe& lobe);

}  // namespace orv
