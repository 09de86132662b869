// Bloch-simulated integrals of a 4 ms, 1000-sample hyperbolic-secant pulse (5000 Hz, cutoff 1 %):
// the searches of simintRf and simAFPintRf (which find their unchanged table on disk after the
// first call), simAFPintRf replacing its table at every call, and the full 10000-trial search
// batched and trial by trial. "steps/s" counts the rotation steps of the trials the search
// reports, per second of CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "host/standin.h"
#include "rf/bloch.h"
#include "rf/gen_shapes.h"
#include "rf/generators.h"
#include "rf/rfpulse.h"
#include "scratch.h"

namespace {

using namespace orv;

// A scratch user directory for the ".sim" tables, removed at exit.
struct ScratchUser {
    orv::bench::Scratch scratch;
    ScratchUser() { host::setDirectories(scratch.user().string(), scratch.system().string()); }
};

const RfPulse& hsPulse()
{
    static ScratchUser user;
    static const RfPulse rf = [] {
        RfPulse p;
        const int n = 1000;
        const double T = 4e-3, dt = T / n, bw = 5000, cutoff = 1;
        const double beta = 2 * std::acosh(100 / cutoff) / T;
        p.numPoints = n;
        p.resolution = dt;
        p.rfDuration = T;
        p.shapeFile = "HS_bench";
        p.amplitude.resize(n);
        p.frequency.resize(n);
        p.phase.assign(n, 0.0);
        hsSamples(p.amplitude.data(), p.frequency.data(), n, dt, T, beta,
                  std::numbers::pi * bw / beta);
        const auto [lo, hi] = std::minmax_element(p.amplitude.begin(), p.amplitude.end());
        const double mn = *lo, mx = *hi;
        for (double& a : p.amplitude) a = (a - mn) / (mx - mn);
        return p;
    }();
    return rf;
}

double stepsOf(const RfPulse& rf, const BlochSearch& search)
{
    const BlochSearchResult r =
        blochSearchFast(rf.amplitude.data(), rf.frequency.data(), rf.numPoints, rf.resolution,
                        search, [](double, double) {});
    return double(r.trials) * blochSteps(rf.numPoints);
}

void report(benchmark::State& state, double steps)
{
    state.counters["steps/s"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_simintRf(benchmark::State& state)
{
    RfPulse rf = hsPulse();
    rf.flip = static_cast<double>(state.range(0));
    double target = std::cos(std::numbers::pi * rf.flip / 180);
    if (target < -0.999) target = -0.999;
    for (auto _ : state) benchmark::DoNotOptimize(simintRf(rf, target));
    report(state, stepsOf(rf, {10, 10000, target}));
}
BENCHMARK(BM_simintRf)->Arg(90)->Arg(180)->Unit(benchmark::kMillisecond);

void BM_simAFPintRf(benchmark::State& state)
{
    RfPulse rf = hsPulse();
    rf.flip = 180;
    for (auto _ : state) benchmark::DoNotOptimize(simAFPintRf(rf));
    report(state, stepsOf(rf, {250, 400, -0.99}));
}
BENCHMARK(BM_simAFPintRf)->Unit(benchmark::kMillisecond);

// The same with a table that differs from the one on disk at every call (two pulses of slightly
// different amplitude take turns), so that every call replaces the file.
void BM_simAFPintRfNewTable(benchmark::State& state)
{
    RfPulse a = hsPulse();
    a.flip = 180;
    RfPulse b = a;
    for (double& v : b.amplitude) v *= 0.999;
    bool useA = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(simAFPintRf(useA ? a : b));
        useA = !useA;
    }
    report(state, (stepsOf(a, {250, 400, -0.99}) + stepsOf(b, {250, 400, -0.99})) / 2);
}
BENCHMARK(BM_simAFPintRfNewTable)->Unit(benchmark::kMillisecond);

// The searches of the two functions without their table files.
void searchOnly(benchmark::State& state, const BlochSearch& search)
{
    const RfPulse& rf = hsPulse();
    for (auto _ : state) {
        const BlochSearchResult r =
            blochSearchFast(rf.amplitude.data(), rf.frequency.data(), rf.numPoints, rf.resolution,
                            search, [](double b1, double z) {
                                benchmark::DoNotOptimize(b1);
                                benchmark::DoNotOptimize(z);
                            });
        benchmark::DoNotOptimize(r);
    }
    report(state, stepsOf(rf, search));
}
void BM_searchOnlyHs90(benchmark::State& state)
{
    searchOnly(state, {10, 10000, 0.0});
}
void BM_searchOnlyAfp(benchmark::State& state)
{
    searchOnly(state, {250, 400, -0.99});
}
BENCHMARK(BM_searchOnlyHs90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_searchOnlyAfp)->Unit(benchmark::kMillisecond);

// All 10000 trials (a target that is never met), batched and trial by trial.
void fullSearch(benchmark::State& state, bool fast)
{
    const RfPulse& rf = hsPulse();
    const BlochSearch search{10, 10000, -2.0};
    double last = 0;
    for (auto _ : state) {
        const auto sink = [&](double, double z) { last = z; };
        const BlochSearchResult r =
            fast ? blochSearchFast(rf.amplitude.data(), rf.frequency.data(), rf.numPoints,
                                   rf.resolution, search, sink)
                 : blochSearchPlain(rf.amplitude.data(), rf.frequency.data(), rf.numPoints,
                                    rf.resolution, search, sink);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(last);
    }
    report(state, 10000.0 * blochSteps(rf.numPoints));
}
void BM_fullSearchBatched(benchmark::State& state)
{
    fullSearch(state, true);
}
void BM_fullSearchPlain(benchmark::State& state)
{
    fullSearch(state, false);
}
BENCHMARK(BM_fullSearchBatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fullSearchPlain)->Unit(benchmark::kMillisecond);

}  // namespace
