// The issued statements of any build, read back from the host log as one sequence of codes
// that is the same in all three builds: the display record's code (and, for arithmetic, its
// operation), the timing record's code and sub-code, or the acquisition statement's code.
#pragma once

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/standin.h"

namespace orv::test {

namespace detail {

inline std::string operationOf(int sub)
{
    static const std::map<int, std::string> kOps = {
        {51, "add"}, {52, "assign"}, {59, "incr"}, {65, "modn"}, {69, "sub"}};
    const auto it = kOps.find(sub);
    return "70 " + (it == kOps.end() ? std::to_string(sub) : it->second);
}

inline std::string acquisitionCode(const std::string& call)
{
    static const std::map<std::string, std::string> kCodes = {
        {"delay", "10"},
        {"genPower", "60"},
        {"genPowerF", "61"},
        {"genRFPulse", "48"},
        {"phase_encode3_oblshapedgradient", "31"},
        {"gen_offsetlist", "12"},
        {"gen_offsetglist", "12"},
        {"F_initval", "74"},
        {"ifzero", "23"},
        {"elsenz", "13"},
        {"endif", "15"},
        {"loop", "81"},
        {"endloop", "16"},
        {"ifrtEQ", "143"},
        {"assign", "70 assign"},
        {"add", "70 add"},
        {"sub", "70 sub"},
        {"incr", "70 incr"},
        {"modn", "70 modn"},
    };
    const auto it = kCodes.find(call);
    return it == kCodes.end() ? call : it->second;
}

}  // namespace detail

// The codes of the statement stream since the last clearLog; list calls read "shapelist" and
// "listpulse", rotations "120" (a direct host call or a statement).
inline std::vector<std::string> statementCodes()
{
    std::vector<std::string> out;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.stream != host::Stream::Statement) continue;
        if (e.call == "set_rotation_matrix") {
            out.push_back("120");
        } else if (e.call == "gen_shapelist_init" || e.call == "zev_shapelist") {
            out.push_back("shapelist");
        } else if (e.call == "gen_shapedpulselist" || e.call == "zev_shapedpulselist") {
            out.push_back("listpulse");
        } else if (e.call == "ZEVprint") {
            const std::string code = e.text.substr(0, e.text.find(' '));
            if (code != "70") {
                out.push_back(code);
            } else {
                const std::size_t op = e.text.find(' ') + 1;
                out.push_back("70 " + e.text.substr(op, e.text.find(' ', op) - op));
            }
        } else if (e.call == "ZEVtimer") {
            const int code = std::atoi(e.args[0].c_str());
            out.push_back(code == 70 ? detail::operationOf(std::atoi(e.args[1].c_str()))
                                     : std::to_string(code));
        } else {
            out.push_back(detail::acquisitionCode(e.call));
        }
    }
    return out;
}

}  // namespace orv::test
