// One array element of the whole sequence on the bundled default set, in each build: the first
// element (every record constructed and designed, shape files written), a later one of the same
// values (gated records reused; the echo-planar builder, the chirp generator, TE/TR and the
// stream run again), a later one of other values (the gated records designed again), a later one
// of a diffusion direction array, the chirp step alone, the generator's process alone, a later
// element over the generator's process alone in pairs, the host's tool run of the generator over
// the same command started plainly in pairs, the cost of creating any process, and
// whole orv-run processes over arrayed sets of 100 and 1000 elements with their peak memory. The
// log is written through to a sink that keeps nothing, as the runner's does.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/state.h"
#include "generator_run.h"
#include "host/standin.h"
#include "paired.h"
#include "run_process.h"
#include "scratch.h"
#include "sequence/chirp.h"
#include "sequence/entry.h"
#include "sequence/reset.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using orv::bench::buildDir;
using orv::bench::GeneratorRun;
using orv::bench::timed;

// A run directory filled from the bundled share/, removed afterwards.
struct Scratch : orv::bench::Scratch {
    Scratch() : orv::bench::Scratch(Fill::FromShare) {}
};

// Installs a bundled set (the default one unless named) with `elements` identical array
// elements and a log that keeps nothing; the directories and the generator are those of a
// default run.
void installDefault(const Scratch& scratch, int elements, const char* params = "default.par")
{
    host::resetHost();
    orv::resetLibrary();
    host::ParameterSet set =
        host::ParameterSet::parseFile((buildDir() / "share" / "params" / params).string());
    if (elements > 1) {
        set.setText("array", {"nt"});
        set.setReal("nt", std::vector<double>(static_cast<std::size_t>(elements), 1.0));
    }
    host::loadParameterSet(std::move(set));
    host::setDirectories((scratch.root() / "user").string(), (scratch.root() / "system").string());
    host::setToolDirectory((buildDir() / "generator").string());
    host::setLogSink([](const host::LogEntry&) {});
}

void (*entry(int build))()
{
    return build == 1 ? x_pulsesequence : build == 2 ? t_pulsesequence : pulsesequence;
}
const char* buildName(int build)
{
    return build == 1 ? "display" : build == 2 ? "timing" : "acquisition";
}

// range(0): the build (0 acquisition, 1 display, 2 timing).
void BM_FirstElement(benchmark::State& state)
{
    Scratch scratch;
    installDefault(scratch, 1);
    for (auto _ : state) {
        state.PauseTiming();
        orv::resetLibrary();
        host::beginElement(1);
        state.ResumeTiming();
        entry(static_cast<int>(state.range(0)))();
    }
    state.SetLabel(buildName(static_cast<int>(state.range(0))));
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_FirstElement)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_LaterElement(benchmark::State& state)
{
    Scratch scratch;
    installDefault(scratch, 2);
    entry(static_cast<int>(state.range(0)))();  // element 1 designs the records
    for (auto _ : state) {
        host::beginElement(2);
        entry(static_cast<int>(state.range(0)))();
    }
    state.SetLabel(buildName(static_cast<int>(state.range(0))));
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_LaterElement)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Element 1 designs the records; then elements 2 and 3 in turn, each of values other than the
// element before, so that every timed element designs its gated records again.
void alternateLaterElements(benchmark::State& state)
{
    host::beginElement(1);
    entry(static_cast<int>(state.range(0)))();
    int element = 2;
    for (auto _ : state) {
        host::beginElement(element);
        entry(static_cast<int>(state.range(0)))();
        element = 5 - element;
    }
    state.SetLabel(buildName(static_cast<int>(state.range(0))));
    host::resetHost();
    orv::resetLibrary();
}

// A later element whose values differ from the element before (an arrayed flip angle, elements
// 2 and 3 in turn): the gated records are designed again each time.
void BM_LaterElementOfOtherValues(benchmark::State& state)
{
    Scratch scratch;
    installDefault(scratch, 1);
    host::setParameter("flip1", std::vector<double>{90.0, 45.0, 60.0});
    host::setTextParameter("array", "flip1");
    alternateLaterElements(state);
}
BENCHMARK(BM_LaterElementOfOtherValues)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A later element of a three-axis diffusion direction array (x, y, z and the diagonal; elements
// 2 and 3 in turn): the diffusion lobes are designed again for each direction.
void BM_LaterElementOfADirectionArray(benchmark::State& state)
{
    Scratch scratch;
    installDefault(scratch, 1, "diffusion.par");
    host::setParameter("dro", std::vector<double>{1.0, 0.0, 0.0, 0.57735});
    host::setParameter("dpe", std::vector<double>{0.0, 1.0, 0.0, 0.57735});
    host::setParameter("dsl", std::vector<double>{0.0, 0.0, 1.0, 0.57735});
    host::setTextParameter("array", "(dro,dpe,dsl)");
    alternateLaterElements(state);
}
BENCHMARK(BM_LaterElementOfADirectionArray)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The chirp step alone (template rewrite, reference pulse, generator process, record read back),
// on a later element: each step on an element of its own, begun untimed, as an element designs
// its reference pulse once (a second design in one element would be a call the element that
// computed it did not make).
void BM_ChirpStep(benchmark::State& state)
{
    Scratch scratch;
    installDefault(scratch, 2);
    pulsesequence();
    orv::BuildScope scope(orv::Build::Acquisition);
    for (auto _ : state) {
        state.PauseTiming();
        host::beginElement(2);
        state.ResumeTiming();
        const host::GeneratedShape shape = orv::generateChirp(60, 0.012544, 1);
        benchmark::DoNotOptimize(shape.pwr);
    }
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_ChirpStep)->Unit(benchmark::kMillisecond);

// The generator's run of a later element of the default set (element 2, after element 1); the
// set stays installed for the element's own runs.
GeneratorRun loggedGeneratorRun(const Scratch& scratch)
{
    installDefault(scratch, 2);
    return orv::bench::loggedGeneratorRun();
}

// The generator's command started plainly, as a small program of its own would: vfork and
// execve from the tool directory with the environment and ORV_USERDIR, standard input /dev/null,
// its output drained through a pipe until its end, waited for. No group, no watcher, no signal
// set-up.
bool startPlainly(GeneratorRun& run)
{
    std::remove(run.chirp.c_str());
    if (run.args.empty()) return false;
    const std::string path = host::toolDirectory() + "/" + run.args[0];
    std::string userdirEntry = "ORV_USERDIR=" + host::userdir;
    std::vector<char*> argv, envp;
    for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "ORV_USERDIR=", 12) != 0) envp.push_back(*e);
    envp.push_back(userdirEntry.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        if (::dup2(in, 0) >= 0 && ::dup2(out[1], 1) >= 0 && ::dup2(out[1], 2) >= 0)
            ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out[1]);
    char buffer[4096];
    while (::read(out[0], buffer, sizeof buffer) > 0) {}
    ::close(out[0]);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The generator alone, as a later element runs it (GeneratorRun::runTool). Against
// BM_LaterElement (real time, in one run): how much of a later element is the generator's
// process; BM_LaterElementOverRudoAlone takes the ratio in pairs.
void BM_RudoAlone(benchmark::State& state)
{
    Scratch scratch;
    GeneratorRun generator = loggedGeneratorRun(scratch);
    if (generator.args.empty()) state.SkipWithError("no generator run was logged");
    for (auto _ : state) {
        if (!generator.runTool()) {
            state.SkipWithError("the generator failed");
            break;
        }
    }
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_RudoAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows that time two things in pairs, 400 pairs each.
void inPairs(benchmark::internal::Benchmark* b)
{
    b->Iterations(400)->Unit(benchmark::kMillisecond)->UseManualTime();
}

// BM_LaterElement over BM_RudoAlone, in turn in one process, their ratio pair by pair: how much
// of a later element is its generator's process (wall and CPU time, the generator's included).
void BM_LaterElementOverRudoAlone(benchmark::State& state)
{
    Scratch scratch;
    GeneratorRun generator = loggedGeneratorRun(scratch);
    orv::bench::pairedRows(
        state, "element",
        [] {
            return timed([] {
                host::beginElement(2);
                pulsesequence();
                return true;
            });
        },
        "rudo", [&] { return timed([&] { return generator.runTool(); }); });
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_LaterElementOverRudoAlone)->Apply(inPairs);

// The host's tool run of the generator over the same command started plainly, in pairs: what
// the guarantees of the tool run (its group, the watcher, the signals put back, the output
// bounded) cost on top of the process itself (wall and CPU time, the generator's included).
void BM_ToolRunOverPlainStart(benchmark::State& state)
{
    Scratch scratch;
    GeneratorRun generator = loggedGeneratorRun(scratch);
    orv::bench::pairedRows(
        state, "tool_run", [&] { return timed([&] { return generator.runTool(); }); }, "plain",
        [&] { return timed([&] { return startPlainly(generator); }); });
    host::resetHost();
    orv::resetLibrary();
}
BENCHMARK(BM_ToolRunOverPlainStart)->Apply(inPairs);

// The floor under every generator run: creating a process that does nothing and waiting for it.
void BM_SpawnTrue(benchmark::State& state)
{
    std::string program = "/bin/true";
    char* argv[] = {program.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid) {
            state.SkipWithError("/bin/true could not be run");
            break;
        }
    }
}
BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole orv-run process over an arrayed set of range(0) elements (tr arrayed, above the
// minimum): wall time per process, and its peak resident memory as a counter.
void BM_ArrayedRunProcess(benchmark::State& state)
{
    Scratch scratch;
    const int elements = static_cast<int>(state.range(0));
    const fs::path params = scratch.root() / "arrayed.par";
    std::string arrayed = "mintr \"n\"\narray \"tr\"\ntr";
    for (int i = 0; i < elements; ++i) arrayed += ' ' + std::to_string(0.1 + 1e-4 * i);
    orv::bench::writeSetFrom(params, "default", {"array", "tr", "mintr"}, arrayed + '\n');
    orv::bench::runOrvRunRow(state, scratch, params, elements);
}
BENCHMARK(BM_ArrayedRunProcess)
    ->Arg(100)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
