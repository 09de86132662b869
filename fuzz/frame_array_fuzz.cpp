// The frame's reading of an "array" text: any text either parses into names, counts and strides
// that the accessors answer for, or ends the run through abort_message (the documented way).
//
// fuzz-dict: array
// fuzz-seeds: fuzz/seeds/array
#include <cstring>
#include <string>

#include "host/standin.h"
#include "sequence/array.h"
#include "support.h"

using orv::fuzz::finding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    static const host::ParameterSet set = host::ParameterSet::parseText(
        "a 1 2\nb 1 2 3\nc 4\ntr 0.1 0.2\nte 1 2 3 4\nseqfil \"x\" \"y\"\n", "frame.par");
    host::loadParameterSet(set);
    // The frame reads the text through getstr: a C text, ending at a NUL.
    std::string text(orv::fuzz::text(data, size));
    text.resize(std::strlen(text.c_str()));
    orv::ArrayInfo info{};
    try {
        orv::parse_array_text(info, text);
    } catch (const host::RunAborted&) {
        return 0;
    }
    const auto n = static_cast<std::size_t>(info.numParams);
    if (info.numParams < 0 || info.names.size() != n || info.nvals.size() != n ||
        info.cycle.size() != n)
        finding("%d names, %zu, %zu, %zu", info.numParams, info.names.size(), info.nvals.size(),
                info.cycle.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char* name = info.names[i].c_str();
        if (!orv::array_check(name, info)) finding("array_check('%s')", name);
        if (info.nvals[i] < 0 || info.cycle[i] < 0) finding("'%s': negative count", name);
        (void)orv::get_nvals(name, info);
        (void)orv::get_cycle(name, info);
    }
    return 0;
}
