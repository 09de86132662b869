// The parameters the sweep sets, with the kind of value each takes: the frame's table
// (sequence/frame.h) for the library's parameters, the sweep's own rows (sweep_names.inc) for
// every other parameter a run reads and for what the frame's table cannot say.
#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "sequence/frame.h"

namespace orv::test {

// Host: answered by the host itself (a set cannot set it), not swept.
enum class Kind { Number, Text, List, Host };
struct Name {
    const char* name;
    Kind kind;
};

// clang-format off
inline constexpr Name kOwnSweepNames[] = {
#include "sweep_names.inc"
};
// clang-format on

// The kind of value a set gives a frame row without a rule: what its global holds.
inline Kind kindOf(const HostParameter& p)
{
    return std::holds_alternative<std::string*>(p.global) ? Kind::Text : Kind::Number;
}

// Every parameter a run of the sequence can read, by name.
inline std::vector<Name> sweepNames()
{
    std::map<std::string, Name> names;
    for (const HostParameter& p : frameParameters())
        if (!p.rule) names.emplace(p.name, Name{p.name, kindOf(p)});
    for (const Name& n : kOwnSweepNames) names.insert_or_assign(n.name, n);
    std::vector<Name> out;
    for (const auto& [name, n] : names) out.push_back(n);
    return out;
}

}  // namespace orv::test
