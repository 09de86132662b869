// Plays the acquisition build's statement stream (from the host log) on a clock, as the scanner
// would time it: each statement lasts what the host's description of it says (host/waits.h: a
// delay its time, a pulse rof1 + width + rof2, startacq its time alfa, an acquisition np/2
// complex points at its dwell time, a sample its time, a gradient that waits its width and one
// that does not wait nothing, as it runs on while the next statements play); every other
// statement takes no time. Real-time loops are unrolled: their body plays as many times as the
// loop count says (a loop statement's count, or the value F_initval gave its count variable).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/standin.h"
#include "host/waits.h"

namespace orv::test {

class StreamClock {
public:
    // One statement as it played, loops unrolled.
    struct Event {
        const host::LogEntry* entry;
        double start;  // s from the first statement
    };

    explicit StreamClock(std::vector<const host::LogEntry*> statements) : s_(std::move(statements))
    {
        playRange(0, s_.size());
    }

    const std::vector<Event>& events() const { return events_; }
    double end() const { return t_; }
    // Durations of each pass of the loops opened by `call` ("msloop", "nowait_loop", "loop").
    const std::vector<double>& passes(const std::string& call) const
    {
        static const std::vector<double> none;
        const auto it = passes_.find(call);
        return it == passes_.end() ? none : it->second;
    }
    // When each of those passes began.
    const std::vector<double>& passStarts(const std::string& call) const
    {
        static const std::vector<double> none;
        const auto it = passStarts_.find(call);
        return it == passStarts_.end() ? none : it->second;
    }
    // The events of one call, optionally only those whose first argument is `first`.
    std::vector<Event> of(const std::string& call, const std::string& first = "") const
    {
        std::vector<Event> out;
        for (const Event& e : events_)
            if (e.entry->call == call && (first.empty() || e.entry->args.at(0) == first))
                out.push_back(e);
        return out;
    }

    static double num(const host::LogEntry* e, std::size_t i) { return std::stod(e->args.at(i)); }

private:
    static bool opens(const std::string& c)
    {
        return c == "loop" || c == "nowait_loop" || c == "msloop";
    }
    static bool closes(const std::string& c)
    {
        return c == "endloop" || c == "nowait_endloop" || c == "endmsloop";
    }

    // How long a statement lasts, as the host's description of it says (host/waits.h).
    double duration(const host::LogEntry* e)
    {
        if (e->call == "F_initval") variables_[e->args.at(1)] = num(e, 0);
        const host::Statement* timed = host::timedStatement(e->call);
        return timed ? host::duration(*timed,
                                      [e](int i) { return num(e, static_cast<std::size_t>(i)); })
                     : 0.0;
    }

    double count(const host::LogEntry* e)
    {
        if (e->call == "loop") return variables_[e->args.at(0)];
        return num(e, e->call == "msloop" ? 1 : 0);
    }

    // Plays s_[first, last); a loop plays its body (up to its matching end) count times.
    void playRange(std::size_t first, std::size_t last)
    {
        for (std::size_t i = first; i < last; ++i) {
            const host::LogEntry* e = s_[i];
            events_.push_back({e, t_});
            if (!opens(e->call)) {
                t_ += duration(e);
                continue;
            }
            std::size_t j = i + 1;
            for (int depth = 1; j < last; ++j) {
                if (opens(s_[j]->call)) ++depth;
                if (closes(s_[j]->call) && --depth == 0) break;
            }
            ASSERT_LT(j, last) << "unclosed " << e->call;
            const double n = count(e);
            for (int pass = 0; pass < static_cast<int>(n); ++pass) {
                const double start = t_;
                passStarts_[e->call].push_back(start);
                playRange(i + 1, j);
                passes_[e->call].push_back(t_ - start);
            }
            events_.push_back({s_[j], t_});
            i = j;
        }
    }

    std::vector<const host::LogEntry*> s_;
    std::vector<Event> events_;
    std::map<std::string, double> variables_;
    std::map<std::string, std::vector<double>> passes_;
    std::map<std::string, std::vector<double>> passStarts_;
    double t_ = 0;
};

}  // namespace orv::test
