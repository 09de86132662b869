// What the echo-planar builder's sources share, not part of the library's interface. Included by
// this folder's sources only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/generic.h"
#include "gradients/kinds.h"
#include "host/host.h"
#include "modules/epi.h"

namespace orv::epi {

// The character at `i` of a library text, '\0' past its end (as a C text reads).
inline char charAt(const std::string& s, std::size_t i)
{
    return i < s.size() ? s[i] : '\0';
}

// At entry: each record is put back to the inputs it had when it first reached the builder after
// its construction (remembered then). At success: what the builder left, by which the next
// entry knows that no construction came in between.
void restoreInputs(ReadoutGradient& readout, GenericGradient& blip,
                   GenericGradient& readoutPrephaser, GenericGradient& phasePrephaser);
void noteInputsLeft(const ReadoutGradient& readout, const GenericGradient& blip,
                    const GenericGradient& readoutPrephaser, const GenericGradient& phasePrephaser);

// The phase-encode order of the echoes (peTable, shotSign) for `nv` lines, its table file under
// tablib, and its name and entries handed back to the host.
void writeOrder(EpiGradient& epi, std::int32_t nv, bool centric);

}  // namespace orv::epi
