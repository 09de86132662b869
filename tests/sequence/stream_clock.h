// Plays the acquisition build's statement stream (from the host log) on a clock, as the scanner
// would time it: each statement lasts what the host's description of it says (host/waits.h: a
// delay its time, a pulse rof1 + width + rof2, startacq its time alfa, an acquisition np/2
// complex points at its dwell time, a sample its time, a gradient that waits its width and one
// that does not wait nothing, as it runs on while the next statements play); every other
// statement takes no time. Real-time loops are unrolled: their body plays as many times as the
// loop count says (a loop statement's count, or the value F_initval gave its count variable).
// It adds up the timing build's records too, as the host adds up the experiment time from them
// (the timing records' table): a delay, a sample and an acquisition (points / 2 of its dwell)
// their values, a pulse its width and gates (a pulse from a shape list by its list call,
// zev_shapedpulselist), a gradient its duration when it waits; the loops' records unrolled by
// their counts (msloop's value, or the value F_initval gave the loop's count variable).
// startacq's record carries no time.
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

    // What the entries are: the acquisition build's statements, or the timing build's records
    // (ZEVtimer; the list and host calls between them take no time).
    enum class Reading { Statements, TimingRecords };

    explicit StreamClock(std::vector<const host::LogEntry*> statements,
                         Reading reading = Reading::Statements)
        : s_(std::move(statements)), records_(reading == Reading::TimingRecords)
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
    // A timing record's code, or -1 for an entry that is none.
    static int code(const host::LogEntry* e)
    {
        return e->call == "ZEVtimer" ? std::stoi(e->args.at(0)) : -1;
    }
    // A timing record's integer slot i (0 .. 3) and floating-point value i.
    static const std::string& slot(const host::LogEntry* e, std::size_t i)
    {
        return e->args.at(4 + i);
    }
    static double real(const host::LogEntry* e, std::size_t i) { return num(e, 8 + i); }

    bool opens(const host::LogEntry* e) const
    {
        if (records_) return code(e) == 81 || code(e) == 30;
        return e->call == "loop" || e->call == "nowait_loop" || e->call == "msloop";
    }
    bool closes(const host::LogEntry* e) const
    {
        if (records_) return code(e) == 16 || code(e) == 17;
        return e->call == "endloop" || e->call == "nowait_endloop" || e->call == "endmsloop";
    }

    // How long a statement lasts, as the host's description of it says (host/waits.h), or a
    // timing record, as its table says.
    double duration(const host::LogEntry* e)
    {
        // A shaped pulse from a list makes no record: its list call, which the timing build makes
        // in its place, carries its width and gates.
        if (records_ && e->call == "zev_shapedpulselist") return num(e, 4) + num(e, 6) + num(e, 7);
        if (records_) {
            switch (code(e)) {
            case 74: variables_[slot(e, 0)] = real(e, 0); return 0.0;
            case 1: return real(e, 0) / 2 * real(e, 1);
            case 10:
            case 158: return real(e, 0);
            case 31:
            case 36: return slot(e, 1) != "0" ? real(e, 0) : 0.0;
            case 48:
            case 77: return real(e, 0) + real(e, 1) + real(e, 2);
            default: return 0.0;
            }
        }
        if (e->call == "F_initval") variables_[e->args.at(1)] = num(e, 0);
        const host::Statement* timed = host::timedStatement(e->call);
        return timed ? host::duration(*timed,
                                      [e](int i) { return num(e, static_cast<std::size_t>(i)); })
                     : 0.0;
    }

    double count(const host::LogEntry* e)
    {
        if (records_) return code(e) == 30 ? real(e, 0) : variables_[slot(e, 0)];
        if (e->call == "loop") return variables_[e->args.at(0)];
        return num(e, e->call == "msloop" ? 1 : 0);
    }

    // Plays s_[first, last); a loop plays its body (up to its matching end) count times.
    void playRange(std::size_t first, std::size_t last)
    {
        for (std::size_t i = first; i < last; ++i) {
            const host::LogEntry* e = s_[i];
            events_.push_back({e, t_});
            if (!opens(e)) {
                t_ += duration(e);
                continue;
            }
            std::size_t j = i + 1;
            for (int depth = 1; j < last; ++j) {
                if (opens(s_[j])) ++depth;
                if (closes(s_[j]) && --depth == 0) break;
            }
            ASSERT_LT(j, last) << "unclosed " << e->call;
            const double n = count(e);
            const std::string loop = loopName(e);
            for (int pass = 0; pass < static_cast<int>(n); ++pass) {
                const double start = t_;
                passStarts_[loop].push_back(start);
                playRange(i + 1, j);
                passes_[loop].push_back(t_ - start);
            }
            events_.push_back({s_[j], t_});
            i = j;
        }
    }

    // The loops' passes are kept under the statement's name: a timing record's loop under
    // "msloop" (code 30) or "loop" (81, loop and nowait_loop alike).
    std::string loopName(const host::LogEntry* e) const
    {
        if (!records_) return e->call;
        return code(e) == 30 ? "msloop" : "loop";
    }

    std::vector<const host::LogEntry*> s_;
    bool records_ = false;
    std::vector<Event> events_;
    std::map<std::string, double> variables_;
    std::map<std::string, std::vector<double>> passes_;
    std::map<std::string, std::vector<double>> passStarts_;
    double t_ = 0;
};

}  // namespace orv::test
