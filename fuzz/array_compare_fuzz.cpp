// The host's element expansion and the frame's parse_array read one "array" text alike: for
// every text the host accepts, the frame finds the same names and value counts, and its strides
// give every element the value index the host gives it.
//
// Input: the array text, then (after a newline) one byte per distinct name giving its number
// of values (1 to 4; 2 when the bytes run out).
//
// fuzz-dict: array
// fuzz-seeds: fuzz/seeds/array
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/state.h"
#include "host/standin.h"
#include "sequence/array.h"
#include "support.h"

using orv::fuzz::finding;

namespace {

// The names of an accepted text in order ('(', ')' and ',' separate them).
std::vector<std::string> namesOf(const std::string& text)
{
    std::vector<std::string> names(1);
    for (const char c : text) {
        if (c == '(' || c == ')' || c == ',') {
            if (!names.back().empty()) names.emplace_back();
        } else {
            names.back() += c;
        }
    }
    if (names.back().empty()) names.pop_back();
    return names;
}

// A set that gives every name-like word of the text its count, and the text as "array".
std::string setFor(const std::string& text, std::string_view counts)
{
    std::string set;
    std::map<std::string, int> given;
    std::size_t next = 0;
    for (const std::string& word : namesOf(text)) {
        if (word == "array" || word == "ix" || word == "arraydim" || given.count(word)) continue;
        const int n = next < counts.size() ? 1 + static_cast<unsigned char>(counts[next]) % 4 : 2;
        ++next;
        given[word] = n;
        set += word;
        for (int k = 0; k < n; ++k) set += " " + std::to_string(k + 1);
        set += "\n";
    }
    std::string quoted;
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return set + "array \"" + quoted + "\"\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    const std::string_view input = orv::fuzz::text(data, size);
    const std::size_t nl = input.find('\n');
    const std::string text(input.substr(0, nl));
    const std::string_view counts = nl == std::string_view::npos ? "" : input.substr(nl + 1);
    if (text.find('\0') != std::string::npos) return 0;  // no text holds a NUL
    host::ParameterSet set;
    try {
        set = host::ParameterSet::parseText(setFor(text, counts), "compare.par");
    } catch (const host::ParameterError&) {
        return 0;  // only texts the host accepts are compared
    }
    host::loadParameterSet(std::move(set));
    const host::ParameterSet& installed = host::parameterSet();
    orv::BuildScope scope(orv::Build::Acquisition);
    orv::ArrayInfo info{};
    try {
        orv::parse_array(info);
    } catch (const host::RunAborted& e) {
        if (text.size() >= 256) return 0;  // longer than the frame's buffer: refused, as it says
        finding("the frame refuses '%s', which the host accepts: %s", text.c_str(), e.what());
    }
    const std::vector<std::string> names = namesOf(text);
    if (info.names != names) finding("'%s': the frame finds other names", text.c_str());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const host::Parameter* p = installed.find(names[i]);
        if (!p || info.nvals[i] != static_cast<int>(p->count()))
            finding("'%s': '%s' has %d values in the frame", text.c_str(), names[i].c_str(),
                    info.nvals[i]);
        if (info.cycle[i] <= 0) finding("'%s': stride %d", text.c_str(), info.cycle[i]);
    }
    const int elements = installed.elements();
    for (int ix = 1; ix <= std::min(elements, 4096); ++ix)
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::size_t frame =
                static_cast<std::size_t>(((ix - 1) / info.cycle[i]) % info.nvals[i]);
            if (installed.valueIndex(names[i], ix) != frame)
                finding("'%s': element %d takes value %zu of '%s' in the host, %zu in the frame",
                        text.c_str(), ix, installed.valueIndex(names[i], ix), names[i].c_str(),
                        frame);
        }
    return 0;
}
