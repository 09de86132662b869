// Loading parameter sets of 1, 4 and 16 MB of distinct names: the time must grow linearly with
// the file (each line's name looked up once, the file read once). Also an arrayed set of a few
// megabytes: long value lists and their element expansion.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/standin.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMegabyte = 1024 * 1024;

// One parameter a line, every name distinct, as many lines as `bytes` holds (16 MB: the most a
// parameter file may hold).
std::string distinctNames(std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    char line[64];
    for (std::size_t k = 0;; ++k) {
        const int n = std::snprintf(line, sizeof line, "p%zu %zu.25\n", k, k % 1000);
        if (text.size() + static_cast<std::size_t>(n) > bytes) break;
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

// Parameters of the most values the host holds, two of them arrayed (32767 x 2 elements would
// be too many: the arrayed pair has few values, the lists many).
std::string arrayedSet(std::size_t bytes)
{
    std::string text = "tr 1 2 3 4\nte 0.1 0.2 0.3\narray \"tr,te\"\n";
    char value[32];
    for (int p = 0; text.size() < bytes; ++p) {
        text += "list" + std::to_string(p);
        for (int k = 0; k < 32767 && text.size() < bytes; ++k) {
            const int n = std::snprintf(value, sizeof value, " %d.5", k);
            text.append(value, static_cast<std::size_t>(n));
        }
        text += '\n';
    }
    return text;
}

void reportBytes(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

void BM_ParseDistinctNames(benchmark::State& state)
{
    const std::string text = distinctNames(static_cast<std::size_t>(state.range(0)) * kMegabyte);
    for (auto _ : state) {
        host::ParameterSet set = host::ParameterSet::parseText(text, "bench.par");
        benchmark::DoNotOptimize(set.parameters().size());
    }
    reportBytes(state, text.size());
}
BENCHMARK(BM_ParseDistinctNames)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// The same through a file: open, check, read once, parse.
void BM_LoadFileDistinctNames(benchmark::State& state)
{
    const std::string text = distinctNames(static_cast<std::size_t>(state.range(0)) * kMegabyte);
    const fs::path path =
        fs::temp_directory_path() / ("orv-bench-" + std::to_string(state.range(0)) + "MB.par");
    std::ofstream(path, std::ios::binary) << text;
    for (auto _ : state) {
        host::ParameterSet set = host::ParameterSet::parseFile(path.string());
        benchmark::DoNotOptimize(set.parameters().size());
    }
    reportBytes(state, text.size());
    std::error_code ec;
    fs::remove(path, ec);
}
BENCHMARK(BM_LoadFileDistinctNames)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// An arrayed set of 4 MB: installed, and every element begun (the globals loaded afresh).
void BM_LoadArrayedSetAndBeginEveryElement(benchmark::State& state)
{
    const std::string text = arrayedSet(4 * kMegabyte);
    for (auto _ : state) {
        host::loadParameterSet(host::ParameterSet::parseText(text, "arrayed.par"));
        for (int ix = 1; ix <= host::arrayElements(); ++ix) host::beginElement(ix);
        benchmark::DoNotOptimize(host::tr);
    }
    reportBytes(state, text.size());
    host::resetHost();
}
BENCHMARK(BM_LoadArrayedSetAndBeginEveryElement)->Unit(benchmark::kMillisecond);

}  // namespace
