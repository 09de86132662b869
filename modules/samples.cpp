/*
 * Finds a gradient record's samples from the type tag in its common head.
 */
#include "modules/samples.h"

#include "gradients/kinds.h"

namespace orv {

namespace {

// The cast holds only when the tag matches the record's real type.
template <typename Record>
RecordSamples samplesOf(const GradientHead* g)
{
    const auto* r = static_cast<const Record*>(g);
    return {r->numPoints, &r->dataPoints};
}

}  // namespace

RecordSamples samplesOf(const GradientHead* g)
{
    if (!g) return {};
    switch (g->type) {
    // These four tags share the generic record layout.
    case TYPE_GENERIC:
    case TYPE_REFOCUS:
    case TYPE_DEPHASE:
    case TYPE_PHASE: return samplesOf<GenericGradient>(g);
    case TYPE_SLICE_SELECT: return samplesOf<SliceSelectGradient>(g);
    case TYPE_READOUT: return samplesOf<ReadoutGradient>(g);
    case TYPE_FLOWCOMP: return samplesOf<FlowcompGradient>(g);
    default: return {};
    }
}

}  // namespace orv
