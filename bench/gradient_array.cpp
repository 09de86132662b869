// Whole orv-run processes over an arrayed gradient parameter: the diffusion set with gdiff arrayed
// over range(0) values (30·i/N G/cm), every element designing and registering new diffusion
// lobes, against a tr array of the same length on the same set, which keeps its records. The
// written-shape registry grows by three waveforms an element in the first; its lookups and
// namings must not make an element cost more the longer the array (ms_per_element).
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

// The array lengths both rows run at, one whole orv-run process each.
void arrayRows(benchmark::internal::Benchmark* b)
{
    b->Arg(250)->Arg(1000)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}

void BM_GradientArrayProcess(benchmark::State& state)
{
    Scratch scratch(Scratch::Fill::FromShare);
    const int n = static_cast<int>(state.range(0));
    const fs::path params = scratch.root() / "gdiff.par";
    orv::bench::writeSetFrom(params, "diffusion", {"array", "gdiff"},
                             arrayLines("gdiff", n, [n](int i) { return 30.0 * i / n; }));
    orv::bench::runOrvRunRow(state, scratch, params, n);
}
BENCHMARK(BM_GradientArrayProcess)->Apply(arrayRows);

// tr above the minimum: every element keeps the records of the first.
void BM_TrArrayProcess(benchmark::State& state)
{
    Scratch scratch(Scratch::Fill::FromShare);
    const int n = static_cast<int>(state.range(0));
    const fs::path params = scratch.root() / "tr.par";
    orv::bench::writeSetFrom(
        params, "diffusion", {"array", "tr", "mintr"},
        "mintr \"n\"\n" + arrayLines("tr", n, [](int i) { return 2.0 + 1e-4 * i; }));
    orv::bench::runOrvRunRow(state, scratch, params, n);
}
BENCHMARK(BM_TrArrayProcess)->Apply(arrayRows);

}  // namespace
