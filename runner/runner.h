// orv-run: the host's main. Loads a parameter set and calls the chosen entry point once per
// array element, writing the statement (or display or timing record) stream, the command lines
// and the messages.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host::runner {

// Exit statuses.
inline constexpr int exitOk = 0;
inline constexpr int exitAborted = 1;    // a run ended through abort_message
inline constexpr int exitUsage = 2;      // bad command line or bad parameter file
inline constexpr int exitNoMemory = 3;   // "Insufficient memory"
inline constexpr int exitFailure = 4;    // the runner itself failed (an output file could not be written)

// Runs orv-run with its arguments (without the program name); `out` takes the streams when no
// --out is given, `err` the messages for people. Returns the exit status.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

}  // namespace host::runner
