// Summing an event list into output waveforms, one per logical axis: what the list writers and
// the list-level duty cycle share. Included by this folder's sources only.
#pragma once

#include <array>

#include "engine/generic.h"
#include "lists/lists.h"

namespace orv::lists {

// The output of each logical axis (indexed by LogicalAxis); null for an axis that adds nothing.
using AxisOutputs = std::array<GenericGradient*, SLICE2_AXIS + 1>;

// Walks the list from the newest node to the oldest and adds every node's samples on an axis that
// has an output into that output, at the node's start minus `listStart`, subtracted when the node's
// invert is 1. Records without samples (the null kind, unknown tags, a count of 0) add nothing. A
// record with fewer samples than its count (not calculated) and one whose samples are not on the
// gradient raster (kGradRaster) end the run under `operation`, naming the node's label.
void addListToOutputs(const GradientListNode* list, double listStart, const AxisOutputs& outputs,
                      const char* operation);

// An output holds the list's whole duration on the gradient raster (kGradRaster). A list longer
// than one waveform may be (host::maxWaveformSamples samples) ends the run under `operation`,
// naming the nodes that open and close it and its duration; called before any output is allocated.
void requireWaveformLength(const GradientListNode* list, const char* operation);

}  // namespace orv::lists
