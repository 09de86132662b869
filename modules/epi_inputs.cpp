// The inputs of the echo-planar builder's records, kept from one array element to the next.
//
// The builder's calculations take some of their records' fields as inputs and write them as
// outputs (ramp time, slew rate, bandwidth, points, acquisition time; a lobe's amplitude and
// duration, which its request and so its shape's registry signature carry even where the
// calculation solves for them), scale the phase prephaser's amplitude limit, and register a
// prephaser's shape under its current name, which then becomes the file's. From the second
// array element the gated blocks leave the records as the first element's builder left them, so
// each element would build on the last. The inputs are therefore remembered when a record first
// reaches the builder after its construction and put back at every later entry: each element
// computes, names and writes what the first did.
#include <cstdint>
#include <string>

#include "base/constinit.h"
#include "modules/epi_internal.h"

namespace orv {

namespace {

struct LobeInputs {
    double amp = 0;
    double duration = 0;
    double tramp = 0;
    double slewRate = 0;
    double maxGrad = 0;
    std::int32_t calcFlag = 0;
    std::string name;
    bool operator==(const LobeInputs&) const = default;
};

struct ReadoutInputs {
    double tramp = 0;
    double slewRate = 0;
    double bandwidth = 0;
    double acqTime = 0;
    double maxGrad = 0;
    std::int32_t numPointsFreq = 0;
    std::string name;
    bool operator==(const ReadoutInputs&) const = default;
};

LobeInputs inputsOf(const GenericGradient& g)
{
    return {g.amp, g.duration, g.tramp, g.slewRate, g.maxGrad, g.calcFlag, g.name};
}
ReadoutInputs inputsOf(const ReadoutGradient& g)
{
    return {g.tramp, g.slewRate, g.bandwidth, g.acqTime, g.maxGrad, g.numPointsFreq, g.name};
}
void putBack(GenericGradient& g, const LobeInputs& in)
{
    g.amp = in.amp;
    g.duration = in.duration;
    g.tramp = in.tramp;
    g.slewRate = in.slewRate;
    g.maxGrad = in.maxGrad;
    g.calcFlag = in.calcFlag;
    g.name = in.name;
}
void putBack(ReadoutGradient& g, const ReadoutInputs& in)
{
    g.tramp = in.tramp;
    g.slewRate = in.slewRate;
    g.bandwidth = in.bandwidth;
    g.acqTime = in.acqTime;
    g.maxGrad = in.maxGrad;
    g.numPointsFreq = in.numPointsFreq;
    g.name = in.name;
}

// One record's memory: which record, its inputs after construction, and what the builder left
// in it (the inputs and the sample count, which every constructor sets to 0).
template <typename Inputs>
struct Memory {
    const void* record = nullptr;
    Inputs constructed;
    Inputs left;
    std::int32_t leftPoints = 0;
    bool operator==(const Memory&) const = default;
};

// The four records' memories, as one value.
struct Memories {
    Memory<ReadoutInputs> readout;
    Memory<LobeInputs> blip;
    Memory<LobeInputs> readoutPrephaser;
    Memory<LobeInputs> phasePrephaser;
    bool operator==(const Memories&) const = default;
};

ORV_CONSTINIT Memories memories;

// Unchanged since the builder left it: put the constructed inputs back. Anything else (a first
// call, another record, a construction in between) is remembered as constructed.
template <typename Record, typename Inputs>
void restoreOrRemember(Record& g, Memory<Inputs>& m)
{
    if (m.record == &g && g.numPoints == m.leftPoints && inputsOf(g) == m.left) {
        putBack(g, m.constructed);
        return;
    }
    m.record = &g;
    m.constructed = inputsOf(g);
}

template <typename Record, typename Inputs>
void noteLeft(const Record& g, Memory<Inputs>& m)
{
    m.left = inputsOf(g);
    m.leftPoints = g.numPoints;
}

}  // namespace

namespace epi {

void restoreInputs(ReadoutGradient& readout, GenericGradient& blip,
                   GenericGradient& readoutPrephaser, GenericGradient& phasePrephaser)
{
    restoreOrRemember(readout, memories.readout);
    restoreOrRemember(blip, memories.blip);
    restoreOrRemember(readoutPrephaser, memories.readoutPrephaser);
    restoreOrRemember(phasePrephaser, memories.phasePrephaser);
}

void noteInputsLeft(const ReadoutGradient& readout, const GenericGradient& blip,
                    const GenericGradient& readoutPrephaser, const GenericGradient& phasePrephaser)
{
    noteLeft(readout, memories.readout);
    noteLeft(blip, memories.blip);
    noteLeft(readoutPrephaser, memories.readoutPrephaser);
    noteLeft(phasePrephaser, memories.phasePrephaser);
}

}  // namespace epi

void resetEpiState()
{
    memories = {};
}

bool epiInputsForgotten()
{
    return memories == Memories{};
}

}  // namespace orv
