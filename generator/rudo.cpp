// Rudo: the host's external shape generator, as this stand-in has it. It makes one kind of
// shape, a WURST adiabatic inversion (a linear frequency sweep under a WURST amplitude envelope),
// from a template in the user's wave library, and writes it as an RF shape file in the user's
// shape library with the keyword header the library reads and the record the host hands back.
//
//   Rudo NAME.RF -w "TEMPLATE LENGTH" -s STEP -p POWER -l REFLENGTH [-header i] [-0]
//
// LENGTH in s, STEP and REFLENGTH in µs, POWER in dB: a 90° hard pulse of REFLENGTH reaches its
// flip at POWER. The user directory comes from the environment variable ORV_USERDIR.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/files.h"
#include "generator/design.h"

int main(int argc, char** argv)
{
    // Before anything is opened, so that no file it opens is taken for a closed standard stream.
    if (orv::openClosedStandardDescriptors() < 0) return rudo::kExitFailed;
    // A signal that ends it takes its temporary file with it; a file-size limit is a failed
    // write.
    orv::handleRunSignals();
    std::string message;
    int status = rudo::kExitFailed;
    try {
        const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
        status = rudo::run(args, std::getenv("ORV_USERDIR"), message);
    } catch (...) {
        message = "Rudo: Insufficient memory";  // the arguments could not be copied
    }
    if (!message.empty()) std::fprintf(stderr, "%s\n", message.c_str());
    return status;
}
