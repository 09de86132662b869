// Whole orv-run processes over a parameter set in a scratch directory: the set written from a
// bundled one with some parameters replaced, one run of it timed, and one benchmark row that runs
// it per iteration (wall time per process; its peak resident memory and the wall and CPU time per
// array element as counters).
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired.h"
#include "scratch.h"

extern char** environ;

namespace orv::bench {

// Writes `out`: the bundled set share/params/<bundled>.par without the lines of the parameters
// in `dropped`, followed by `appended` (whole lines).
inline void writeSetFrom(const std::filesystem::path& out, const std::string& bundled,
                         const std::vector<std::string>& dropped, const std::string& appended)
{
    std::ifstream in(buildDir() / "share" / "params" / (bundled + ".par"));
    std::ofstream set(out);
    std::string line;
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find(' '));
        bool drop = false;
        for (const std::string& d : dropped) drop = drop || name == d;
        if (!drop) set << line << '\n';
    }
    set << appended;
}

// One orv-run over `params` (user and system directories of the scratch, streams to files in
// its out/, made anew), the process's output discarded: its wall time, its CPU time with that of
// the tools it started and waited for, and its peak resident memory (KiB) in `maxrssKb`.
inline Timed runOrvRunOnce(const Scratch& scratch, const std::filesystem::path& params,
                           long* maxrssKb = nullptr)
{
    const std::string program = (buildDir() / "runner" / "orv-run").string();
    const std::string outDir = (scratch.root() / "out").string();
    std::filesystem::remove_all(outDir);
    std::vector<std::string> args = {
        program, "--userdir", scratch.user().string(), "--systemdir", scratch.system().string(),
        "--out", outDir,      params.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    Timed t;
    t.ok = spawned == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    if (maxrssKb) *maxrssKb = usage.ru_maxrss;
    return t;
}

// Runs orv-run over `params` once per iteration (runOrvRunOnce).
inline void runOrvRunRow(benchmark::State& state, const Scratch& scratch,
                         const std::filesystem::path& params, int elements)
{
    long maxrssKb = 0;
    double seconds = 0, cpuSeconds = 0;
    for (auto _ : state) {
        const Timed t = runOrvRunOnce(scratch, params, &maxrssKb);
        if (!t.ok) {
            state.SkipWithError("orv-run failed");
            break;
        }
        cpuSeconds += t.cpu;
        seconds += t.wall;
    }
    state.counters["maxrss_MB"] = static_cast<double>(maxrssKb) / 1024.0;
    state.counters["elements"] = elements;
    // Milliseconds of wall time per array element, the process's start included.
    state.counters["ms_per_element"] =
        benchmark::Counter(1e3 * seconds / elements, benchmark::Counter::kAvgIterations);
    // The same in CPU time, steadier than the wall on a shared machine.
    state.counters["cpu_ms_per_element"] =
        benchmark::Counter(1e3 * cpuSeconds / elements, benchmark::Counter::kAvgIterations);
}

}  // namespace orv::bench
