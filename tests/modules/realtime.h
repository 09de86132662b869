// The real-time control of a recorded acquisition stream, run as the scanner would: its loops,
// conditions and arithmetic on real-time variables (zero, one, two and three hold their values;
// every other starts at 0), each other statement handed on in the order it plays.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "host/standin.h"

namespace orv::test {

struct RealTimeOp {
    host::LogEntry entry;
    std::vector<double> args;
    // An if's else or endif, an else's endif, a loop's endloop, an endloop's loop.
    std::size_t jump = 0;
};

// The acquisition statements of the log since the last clearLog, with the jumps of their blocks.
inline std::vector<RealTimeOp> recordedProgram()
{
    std::vector<RealTimeOp> ops;
    std::vector<std::size_t> open;
    for (const host::LogEntry& e : host::callLog()) {
        if (e.stream != host::Stream::Statement) continue;
        RealTimeOp op{e, {}};
        for (const std::string& a : e.args) op.args.push_back(std::strtod(a.c_str(), nullptr));
        const std::size_t at = ops.size();
        if (e.call == "ifzero" || e.call == "ifrtEQ" || e.call == "loop") open.push_back(at);
        if (e.call == "elsenz" || e.call == "endif" || e.call == "endloop") {
            if (open.empty()) {
                ADD_FAILURE() << e.call << " closes nothing";
                return ops;
            }
            ops[open.back()].jump = at;
            if (e.call == "endloop") op.jump = open.back();
            open.pop_back();
            if (e.call == "elsenz") open.push_back(at);
        }
        ops.push_back(op);
    }
    EXPECT_TRUE(open.empty());
    return ops;
}

class RealTime {
public:
    RealTime()
    {
        var_[host::zero] = 0;
        var_[host::one] = 1;
        var_[host::two] = 2;
        var_[host::three] = 3;
    }
    long& operator[](double handle) { return var_[static_cast<int>(handle)]; }

    // Runs the program; `play` receives each statement that is not real-time control or
    // arithmetic, as it plays.
    template <class Play>
    void run(const std::vector<RealTimeOp>& ops, Play&& play)
    {
        for (std::size_t pc = 0; pc < ops.size(); ++pc) pc = step(ops, pc, play);
    }

private:
    // Runs the statement at pc; returns the index after which execution goes on.
    template <class Play>
    std::size_t step(const std::vector<RealTimeOp>& ops, std::size_t pc, Play& play)
    {
        const RealTimeOp& op = ops[pc];
        const std::string& call = op.entry.call;
        const auto& a = op.args;
        auto& v = *this;
        if (call == "assign") {
            v[a[1]] = v[a[0]];
        } else if (call == "F_initval") {
            v[a[1]] = static_cast<long>(a[0]);
        } else if (call == "add") {
            v[a[2]] = v[a[0]] + v[a[1]];
        } else if (call == "sub") {
            v[a[2]] = v[a[0]] - v[a[1]];
        } else if (call == "modn") {
            v[a[2]] = v[a[0]] % v[a[1]];
        } else if (call == "incr") {
            ++v[a[0]];
        } else if (call == "ifzero") {
            // A false condition goes on after its else or its endif.
            if (v[a[0]] != 0) return op.jump;
        } else if (call == "ifrtEQ") {
            if (v[a[0]] != v[a[1]]) return op.jump;
        } else if (call == "elsenz") {
            return op.jump;  // the if-branch ran: past the else-branch
        } else if (call == "loop") {
            v[a[1]] = 0;
            count_[pc] = v[a[0]];
            if (count_[pc] <= 0) return op.jump;
        } else if (call == "endloop") {
            if (++v[a[0]] < count_[op.jump]) return op.jump;
        } else if (call != "endif") {
            play(op);
        }
        return pc;
    }

    std::map<int, long> var_;
    std::map<std::size_t, long> count_;
};

}  // namespace orv::test
