// Whole orv-run processes over an arrayed gradient parameter: the diffusion set with gdiff arrayed
// over range(0) values (30·i/N G/cm), every element designing and registering new diffusion
// lobes, against a tr array of the same length on the same set, which keeps its records, the two
// run in turn and their ratio taken pair by pair. The written-shape registry grows by three
// waveforms an element in the first; its lookups and namings must not make an element cost more
// the longer the array (gdiff_ms, per element, and the ratio flat in the length).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "run_process.h"
#include "scratch.h"

namespace {

namespace fs = std::filesystem;

using orv::bench::Scratch;

// `array "<name>"` and the parameter's values, value(i) for i = 1 .. elements ("%.6g").
template <class Value>
std::string arrayLines(const char* name, int elements, Value value)
{
    std::string text = "array \"" + std::string(name) + "\"\n" + name;
    char number[32];
    for (int i = 1; i <= elements; ++i) {
        std::snprintf(number, sizeof number, " %.6g", value(i));
        text += number;
    }
    return text + '\n';
}

// A gradient array against a kept array of the same length, in turn, one pair of whole
// processes an iteration (range(0) elements each): the ratio gdiff/tr pair by pair, each one's
// wall time per element, and the gradient array's peak memory.
void BM_GradientOverTrArray(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Scratch gdiff(Scratch::Fill::FromShare), tr(Scratch::Fill::FromShare);
    const fs::path gdiffSet = gdiff.root() / "gdiff.par", trSet = tr.root() / "tr.par";
    orv::bench::writeSetFrom(gdiffSet, "diffusion", {"array", "gdiff"},
                             arrayLines("gdiff", n, [n](int i) { return 30.0 * i / n; }));
    // tr above the minimum: every element keeps the records of the first.
    orv::bench::writeSetFrom(
        trSet, "diffusion", {"array", "tr", "mintr"},
        "mintr \"n\"\n" + arrayLines("tr", n, [](int i) { return 2.0 + 1e-4 * i; }));
    long maxrssKb = 0;
    orv::bench::pairedRows(
        state, "gdiff", [&] { return orv::bench::runOrvRunOnce(gdiff, gdiffSet, &maxrssKb); }, "tr",
        [&] { return orv::bench::runOrvRunOnce(tr, trSet); }, n);
    state.counters["gdiff_maxrss_MB"] = static_cast<double>(maxrssKb) / 1024.0;
}
BENCHMARK(BM_GradientOverTrArray)
    ->Arg(250)
    ->Arg(1000)
    ->Arg(2000)
    ->Iterations(4)
    ->Unit(benchmark::kSecond)
    ->UseManualTime();

}  // namespace
