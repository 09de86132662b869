// Gradient records of every kind read and named through their common head, by the tag `type`:
// 1 to 4 GenericGradient, 5 SliceSelectGradient, 6 ReadoutGradient, 7 FlowcompGradient. Tag 0
// (the null kind, markers) and any other tag carry no properties: resolution kGradRaster, amplitude
// and duration 0, no samples, no name. The accessors trust the tag: the record behind the head
// must be of the kind it names. None reports an error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

#include "engine/generic.h"
#include "gradients/kinds.h"

namespace orv {

// Calls f with the record behind the head as its own kind (tags 1 to 7; const as the head is)
// and returns its result; `none` for a null head, tag 0 and every other tag.
template <class Head, class R, class F>
R visitRecord(Head* head, R none, F&& f)
{
    static_assert(std::is_same_v<std::remove_const_t<Head>, GradientHead>);
    constexpr bool ro = std::is_const_v<Head>;
    using Generic = std::conditional_t<ro, const GenericGradient, GenericGradient>;
    using Slice = std::conditional_t<ro, const SliceSelectGradient, SliceSelectGradient>;
    using Readout = std::conditional_t<ro, const ReadoutGradient, ReadoutGradient>;
    using Flowcomp = std::conditional_t<ro, const FlowcompGradient, FlowcompGradient>;
    if (!head) return none;
    switch (head->type) {
    case TYPE_GENERIC:
    case TYPE_REFOCUS:
    case TYPE_DEPHASE:
    case TYPE_PHASE: return f(*static_cast<Generic*>(head));
    case TYPE_SLICE_SELECT: return f(*static_cast<Slice*>(head));
    case TYPE_READOUT: return f(*static_cast<Readout*>(head));
    case TYPE_FLOWCOMP: return f(*static_cast<Flowcomp*>(head));
    default: return none;
    }
}

// Sample raster (s): the record's `resolution`; kGradRaster for the null kind (whose own field is
// 0).
double getResolution(const GradientHead* record);
// The record's own `name` field (valid while the record lives); null for tags outside 1 to 7.
std::string* getName(GradientHead* record);
const std::string* getName(const GradientHead* record);
// G/cm: the record's `amp` (for a readout its `amp`, not the plateau `roamp`).
double getAmplitude(const GradientHead* record);
double getDuration(const GradientHead* record);  // s
std::int32_t getNumPoints(const GradientHead* record);
// The record's samples; empty (data() null) while it is not calculated and for tags outside 1
// to 7. Its size is that of the sample array, which callers that trust `numPoints` may check.
std::span<const double> getDataPoints(const GradientHead* record);
// Names the record (tags 1 to 7; others stay unchanged). A name fits 255 characters: a longer one
// is cut there, with a warning.
void setName(GradientHead* record, const char* name);

struct GradientListNode;
// The largest signed amplitude (getAmplitude, invert not applied) of the nodes on the axis,
// walking from the newest: the first match sets it whatever its sign, a later one replaces it
// only when strictly greater. 0 for an empty list or an axis no node uses.
double getAmplitudeOfAxis(const GradientListNode* list, std::int32_t axis);

}  // namespace orv
