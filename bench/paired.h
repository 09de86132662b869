// Two things timed in turn, one pair an iteration (A then B, then B then A, ...: each leads every
// other pair), and their ratio taken pair by pair: on a shared machine whose speed drifts during
// a run, the pairs keep the ratio meaningful where two rows timed apart do not.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace orv::bench {

// What one run of a timed thing took, in seconds.
struct Timed {
    double wall = 0;
    double cpu = 0;  // with the processes it started and waited for
    bool ok = true;  // false: the run failed (the row is skipped with an error)
};

// The CPU seconds of this process and of the processes it waited for, so far.
inline double cpuSeconds()
{
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return total;
}

// One call of `run` (returning whether it succeeded), timed.
template <class Run>
Timed timed(Run&& run)
{
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    Timed t;
    t.ok = run();
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = cpuSeconds() - cpu;
    return t;
}

// The median of `values` (not empty).
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Runs `a` and `b` (callables returning Timed) once each an iteration, in turn, and reports:
// the ratio of their wall times A/B pair by pair (`ratio`: its median over the pairs, with
// `ratio_min` and `ratio_max`), the same for their CPU times (`cpu_ratio`), and the median wall
// time of each, in milliseconds per `per` (an array element, say) as `<name>_ms`. The
// iteration's own time is the pair's (manual time: register the row with UseManualTime()).
template <class A, class B>
void pairedRows(benchmark::State& state, const std::string& nameA, A&& a, const std::string& nameB,
                B&& b, double per = 1)
{
    std::vector<double> ratios, cpuRatios, wallA, wallB;
    bool aFirst = true;
    for (auto _ : state) {
        Timed ta, tb;
        if (aFirst) {
            ta = a();
            tb = b();
        } else {
            tb = b();
            ta = a();
        }
        aFirst = !aFirst;
        if (!ta.ok || !tb.ok) {
            state.SkipWithError(((ta.ok ? nameB : nameA) + " failed").c_str());
            return;
        }
        state.SetIterationTime(ta.wall + tb.wall);
        ratios.push_back(ta.wall / tb.wall);
        if (ta.cpu > 0 && tb.cpu > 0) cpuRatios.push_back(ta.cpu / tb.cpu);
        wallA.push_back(ta.wall);
        wallB.push_back(tb.wall);
    }
    if (ratios.empty()) return;
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    if (!cpuRatios.empty()) state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters[nameA + "_ms"] = 1e3 * median(wallA) / per;
    state.counters[nameB + "_ms"] = 1e3 * median(wallB) / per;
}

}  // namespace orv::bench
