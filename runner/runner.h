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
inline constexpr int exitAborted = 1;   // a run ended through abort_message
inline constexpr int exitUsage = 2;     // bad command line or bad parameter file
inline constexpr int exitNoMemory = 3;  // "Insufficient memory"
inline constexpr int exitFailure =
    4;  // the runner itself failed (an output file could not be written)

// Where a run finds what it uses by default: the bundled directory (share/: the user and system
// directories a default run is filled from, and example parameter sets) and the host's tool
// directory (where the shape generator Rudo is run from). Both are found relative to the running
// program's own directory, in the install tree (<prefix>/bin beside <prefix>/share/orv and
// <prefix>/libexec/orv) or the build tree (<build>/runner beside <build>/share and
// <build>/generator); the environment variables ORV_SHARE_DIR and ORV_TOOLDIR override them.
struct Directories {
    std::string share;      // "" when there is none
    std::string shareFrom;  // where it came from, in words
    std::string tools;      // "" when there is none
    std::string toolsFrom;
};
Directories defaultDirectories();

// Runs orv-run with its arguments (without the program name); `out` takes the streams when no
// --out is given, `err` the messages for people. Returns the exit status. `outputOpen` false:
// the process was started with its standard output closed (`out` then leads to /dev/null), so
// a run that would write its streams there, or the help text, fails as an unwritable output.
int run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
        bool outputOpen = true);

}  // namespace host::runner
