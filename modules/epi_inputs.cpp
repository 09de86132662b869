// The inputs of the echo-planar builder's records, kept from one array element to the next.
//
// The builder's calculations take some of their records' fields as inputs and write them as
// outputs (ramp time, slew rate, bandwidth, points, acquisition time; a lobe's amplitude and
// duration, which its request and so its shape's registry signature carry even where the
// calculation solves for them), scale the phase prephaser's amplitude limit, and register a
// prephaser's shape under its current name, which then becomes the file's. On a later array
// element whose values are the first's, the gated blocks leave the records as the first
// element's builder left them, so each element would build on the last. The inputs are
// therefore remembered when a record first reaches the builder after its construction and put
// back at every later entry: each element computes, names and writes what the first did.
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/constinit.h"
#include "modules/epi_internal.h"

namespace orv {

namespace {

// The fields a record carries from one element to the next, each named once: what is kept,
// read from a record and put back.
template <auto... Fields>
struct Carried {
    template <typename Record>
    static auto of(const Record& g)
    {
        return std::tuple{g.*Fields...};
    }
    template <typename Record, typename Inputs>
    static void putBack(Record& g, const Inputs& in)
    {
        std::apply([&g](const auto&... value) { ((g.*Fields = value), ...); }, in);
    }
};

using LobeFields =
    Carried<&GenericGradient::amp, &GenericGradient::duration, &GenericGradient::tramp,
            &GenericGradient::slewRate, &GenericGradient::maxGrad, &GenericGradient::calcFlag,
            &GenericGradient::name>;
using ReadoutFields =
    Carried<&ReadoutGradient::tramp, &ReadoutGradient::slewRate, &ReadoutGradient::bandwidth,
            &ReadoutGradient::acqTime, &ReadoutGradient::maxGrad, &ReadoutGradient::numPointsFreq,
            &ReadoutGradient::name>;
template <typename Record>
using FieldsOf =
    std::conditional_t<std::is_same_v<Record, ReadoutGradient>, ReadoutFields, LobeFields>;

using LobeInputs = decltype(LobeFields::of(std::declval<const GenericGradient&>()));
using ReadoutInputs = decltype(ReadoutFields::of(std::declval<const ReadoutGradient&>()));

template <typename Record>
auto inputsOf(const Record& g)
{
    return FieldsOf<Record>::of(g);
}
template <typename Record, typename Inputs>
void putBack(Record& g, const Inputs& in)
{
    FieldsOf<Record>::putBack(g, in);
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
