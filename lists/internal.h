// What the event-list sources share: their one way to end the run and the raster check of
// event-list times. Included by this folder's sources only.
#pragma once

#include <cmath>

#include "engine/raster.h"
#include "lists/lists.h"

namespace orv::lists {

// Ends the run through host::abort_message with "operation: text" (printf rules for the text).
[[noreturn]] void listAbort(const char* operation, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// A time passes when the raster rule on the fixed raster step (kGradRaster) leaves it (within
// 1e-9): values near 0, negative values and values on or at most 1e-9 below a multiple of the step.
inline bool onListRaster(double t)
{
    return onRaster(t, kGradRaster);
}

// A node's start is held to the raster on either side of 0: the rule above lets every negative
// value stay, and a start off the raster before 0 would put the summed waveform (whose first
// sample is the earliest start) out of step with the list's own timing.
inline bool startOnListRaster(double t)
{
    return onListRaster(std::fabs(t));
}

// The list-head variable the working-list front ends work on; with none selected the run ends
// under the front end's name.
inline GradientListNode** selectedWorkingList(const char* frontEnd)
{
    if (!workingList) listAbort(frontEnd, "no working list selected");
    return workingList;
}

// Labels that may be null compare as empty text, which no node bears.
inline const char* text(const char* label)
{
    return label ? label : "";
}

}  // namespace orv::lists
