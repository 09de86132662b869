// The runner driven in this process: its standard output and error captured in temporary files
// and read back whole.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "runner/runner.h"

namespace orv::test {

// Everything written to a stream from its start.
inline std::string slurp(std::FILE* f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

struct RunResult {
    int status;
    std::string out, err;
};

inline RunResult runInProcess(const std::vector<std::string>& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int status = host::runner::run(args, out, err);
    RunResult r{status, slurp(out), slurp(err)};
    std::fclose(out);
    std::fclose(err);
    return r;
}

}  // namespace orv::test
