// The generic gradient calculation of a typical trapezoid: solve, sample, join, moments, slew
// check and the registry's look-up of the shape file an identical request wrote before.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "host/standin.h"
#include "scratch.h"
#include "sequence/reset.h"

namespace {

namespace fs = std::filesystem;

using orv::bench::Scratch;

orv::GenericGradient trapezoid(double m0)
{
    orv::GenericGradient g;
    orv::initGeneric(g);
    g.calcFlag = orv::AMPLITUDE_FROM_MOMENT_DURATION;
    g.duration = 1e-3;
    g.m0 = m0;
    g.display = 0;
    return g;
}

// range(0): how many other waveforms the registry holds before the looked-up one.
void BM_CalcGenericTrapezoid(benchmark::State& state)
{
    host::resetHost();
    orv::resetLibrary();
    host::gmax = 4.0;
    host::trise = 200e-6;
    host::setParameter("rollout", 0.0);
    const Scratch scratch;
    host::userdir = scratch.user().string();

    for (int k = 0; k < state.range(0); ++k) {
        orv::GenericGradient other = trapezoid(1e-4 + 1e-6 * k);
        orv::calcGeneric(other);
    }
    // 1 ms, 2e-3 G/cm*s: ramps of 116 us and a plateau of 768 us, 250 samples.
    const orv::GenericGradient request = trapezoid(2e-3);
    orv::GenericGradient first = request;
    orv::calcGeneric(first);  // writes the file once
    if (first.error != 0) {
        state.SkipWithError("the trapezoid did not calculate");
        return;
    }
    for (auto _ : state) {
        orv::GenericGradient g = request;
        orv::calcGeneric(g);
        benchmark::DoNotOptimize(g.m0);
        benchmark::DoNotOptimize(g.dataPoints.data());
    }
    state.SetLabel(std::to_string(first.numPoints) + " samples");
    orv::resetLibrary();
}
BENCHMARK(BM_CalcGenericTrapezoid)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
