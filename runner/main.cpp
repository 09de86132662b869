#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "base/files.h"
#include "runner/runner.h"

int main(int argc, char** argv)
{
    // Before anything is opened: the first file the run keeps open (the lock) would take a
    // closed standard descriptor, and a stream would be written into it.
    const int closed = orv::openClosedStandardDescriptors();
    if (closed < 0) return host::runner::exitFailure;
    // A signal that ends the run takes the temporary files with it; a file-size limit is a
    // failed write; a closed output is a failed write too, said with the runner's own status.
    orv::handleRunSignals();
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return host::runner::run(args, stdout, stderr, (closed & 2) == 0);
}
