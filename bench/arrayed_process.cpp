// A whole arrayed run of orv-run timed from outside (spawned, waited for, its wall time), per
// array element, paired against one run of the shape generator started as the runner starts it
// (the host's tool run of a later element's command). A later element cannot take less than its
// generator's run; what it takes beyond is the element's own work and whatever it waits for in
// the kernel (a sleep in close, fsync or a pipe write), which no count of CPU time shows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "generator_run.h"
#include "host/standin.h"
#include "paired.h"
#include "run_process.h"
#include "scratch.h"
#include "sequence/entry.h"
#include "sequence/reset.h"

namespace {

namespace fs = std::filesystem;

using orv::bench::buildDir;
using orv::bench::Scratch;
using orv::bench::Timed;

// The generator's run of a later element of a te array of the default set (element 2, after
// element 1), as the element hands it to the host's tool run; empty args when none was logged.
orv::bench::GeneratorRun loggedGeneratorRun(const Scratch& scratch)
{
    host::resetHost();
    orv::resetLibrary();
    host::ParameterSet set =
        host::ParameterSet::parseFile((buildDir() / "share" / "params" / "default.par").string());
    set.setText("minte", {"n"});
    set.setText("array", {"te"});
    set.setReal("te", {0.06, 0.061});
    host::loadParameterSet(std::move(set));
    host::setDirectories(scratch.user().string(), scratch.system().string());
    host::setToolDirectory((buildDir() / "generator").string());
    host::setLogSink([](const host::LogEntry&) {});
    return orv::bench::loggedGeneratorRun();
}

// range(0) elements of a te array (above the minimum, so that every element's records are kept
// and only the chirp is made anew), orv-run over them per iteration, in pairs with one generator
// run: `ratio` is the wall time per element over the generator's, `cpu_ratio` the same in CPU
// time (the generator's included on both sides), `element_ms` and `rudo_ms` their medians.
void BM_ArrayedRunOverRudo(benchmark::State& state)
{
    Scratch scratch(Scratch::Fill::FromShare);
    const int elements = static_cast<int>(state.range(0));
    const fs::path params = scratch.root() / "te.par";
    std::string arrayed = "minte \"n\"\narray \"te\"\nte";
    for (int i = 0; i < elements; ++i) {
        char value[32];
        std::snprintf(value, sizeof value, " %.6g", 0.06 + 1e-5 * i);
        arrayed += value;
    }
    orv::bench::writeSetFrom(params, "default", {"array", "te", "minte"}, arrayed + '\n');
    orv::bench::GeneratorRun generator = loggedGeneratorRun(scratch);
    if (generator.args.empty()) {
        state.SkipWithError("no generator run was logged");
        return;
    }
    orv::bench::pairedRows(
        state, "element",
        [&] {
            Timed t = orv::bench::runOrvRunOnce(scratch, params);
            t.wall /= elements;
            t.cpu /= elements;
            return t;
        },
        "rudo", [&] { return orv::bench::timed([&] { return generator.runTool(); }); });
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_ArrayedRunOverRudo)
    ->Arg(20)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ArrayedRunOverRudo)
    ->Arg(200)
    ->Iterations(6)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace
