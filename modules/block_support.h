// What the building blocks share: their gate on the record they are given (base/gate.h), names
// that may be null and the write-back of one computed value.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/gate.h"
#include "base/state.h"
#include "base/writeback.h"
#include "engine/generic.h"
#include "engine/raster.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "modules/designers.h"

namespace orv {

// A caller's name, a null one counting as empty.
inline const char* nameText(const char* name)
{
    return name ? name : "";
}

// How the gate's refusal names a record (base/gate.h): its kind, and the name the program gave it.
inline const char* gateKind(const SliceSelectGradient&)
{
    return "slice-select gradient";
}
inline const char* gateKind(const ReadoutGradient&)
{
    return "readout gradient";
}
inline const char* gateKind(const GenericGradient& g)
{
    switch (g.type) {
    case TYPE_REFOCUS: return "refocusing gradient";
    case TYPE_DEPHASE: return "dephasing gradient";
    case TYPE_PHASE: return "phase-encoding gradient";
    default: return "gradient";
    }
}
template <class Record>
const std::string& gateName(const Record& g)
{
    return g.name;
}
// The record's sample arrays, which the gate copies only where their bytes differ.
inline std::array<std::vector<double>*, 1> gateSamples(SliceSelectGradient& g)
{
    return {&g.dataPoints};
}
inline std::array<std::vector<double>*, 1> gateSamples(ReadoutGradient& g)
{
    return {&g.dataPoints};
}
inline std::array<std::vector<double>*, 4> gateSamples(GenericGradient& g)
{
    return {&g.dataPoints, &g.plateau.dataPoints, &g.rampUp.dataPoints, &g.rampDown.dataPoints};
}

// The gate of a block on the record it computes (base/gate.h), held for the block's work: the
// block's name and the values it is given (numbers, counts and names; not the records it reads).
// A shared global record is claimed for its designer first, on a kept element too.
template <class Record, class... Values>
BlockGate<Record> computes(Record& g, const char* block, const Values&... values)
{
    noteBlockDesign(&g);
    BlockCall call(block);
    (call << ... << values);
    return BlockGate<Record>(std::move(call), {&g});
}

// Writes `value` back to the host parameter `name` unless the name is empty.
inline void writeBack(const char* name, double value)
{
    if (name && *name) putvalue(name, value);
}

// A lobe of amplitude 0 is computed by `calc` at one step of the 32767-step scale of the
// gradient shape files, so that it still gets a shape, a duration and a file, and then reports
// amplitude 0 and moment 0: it is played at 0 over that shape.
template <typename Calc>
void calcAtZeroAmplitude(GenericGradient& g, Calc calc)
{
    g.amp = host::gmax * (1.0 / 32767.0);
    calc(g);
    g.amp = 0.0;
    g.m0 = 0.0;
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
