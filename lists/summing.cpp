// Summing an event list into output waveforms, one per logical axis.
#include "lists/summing.h"

#include <cmath>
#include <span>

#include "engine/raster.h"
#include "host/host.h"
#include "lists/accessors.h"
#include "lists/internal.h"
#include "lists/output.h"

namespace orv::lists {

void addListToOutputs(const GradientListNode* list, double listStart, const AxisOutputs& outputs,
                      const char* operation)
{
    for (const GradientListNode* n = list; n; n = n->next) {
        if (n->logicalAxis < 0 || n->logicalAxis >= static_cast<int>(outputs.size())) continue;
        GenericGradient* output = outputs[static_cast<std::size_t>(n->logicalAxis)];
        if (!output) continue;
        const std::span<const double> samples = getDataPoints(n->grad);
        const std::int32_t count = getNumPoints(n->grad);
        if (count <= 0) continue;
        // The record's own count would read past its array.
        if (static_cast<std::size_t>(count) > samples.size())
            listAbort(operation, "gradient %s is not calculated (%zu samples for %d points)",
                      n->label.c_str(), samples.size(), count);
        // The outputs take one sample per raster step (kGradRaster): samples of another step would
        // play at the wrong times.
        const double resolution = getResolution(n->grad);
        if (!nearlyEqual(resolution, kGradRaster))
            listAbort(operation, "gradient %s has samples of %g s, not of %g s", n->label.c_str(),
                      resolution, kGradRaster);
        copyToOutputGradient(*output, samples.data(), count, n->startTime - listStart, n->invert);
    }
}

void requireWaveformLength(const GradientListNode* list, const char* operation)
{
    const double duration = getDurationOfList(list);
    const double samples = std::floor(duration / kGradRaster + 0.5);
    if (samples <= host::maxWaveformSamples) return;
    // The newest of the nodes that start first and of those that end last.
    const GradientListNode *first = list, *last = list;
    for (const GradientListNode* n = list; n; n = n->next) {
        if (n->startTime < first->startTime) first = n;
        if (getEndTimeOfNode(n) > getEndTimeOfNode(last)) last = n;
    }
    listAbort(operation,
              "the list from \"%s\" to \"%s\" lasts %.9g s (%.0f samples of %g s), above the %d "
              "samples of one waveform",
              first->label.c_str(), last->label.c_str(), duration, samples, kGradRaster,
              host::maxWaveformSamples);
}

}  // namespace orv::lists
