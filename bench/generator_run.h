// The shape generator's run of a later array element, as the element hands it to the host's tool
// run, logged from the set installed and run again on its own.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/standin.h"
#include "sequence/chirp.h"
#include "sequence/entry.h"

namespace orv::bench {

struct GeneratorRun {
    std::string text;               // the command text
    std::vector<std::string> args;  // the argument vector host::runTool is handed; empty: none
    std::string chirp;              // what it writes, removed before each run as the element does
    std::string output;
    // host::runTool, as the element runs it; true when the generator succeeded.
    bool runTool()
    {
        std::remove(chirp.c_str());
        return !args.empty() && host::runTool(text.c_str(), args, output) == 0;
    }
};

// Element 1 and then element 2 of the set installed (acquisition build): element 2's generator
// run, as it logged it; the log is left keeping nothing.
inline GeneratorRun loggedGeneratorRun()
{
    pulsesequence();
    GeneratorRun run;
    host::setLogSink([&](const host::LogEntry& e) {
        if (e.call == "system") {
            run.text = e.text;
            run.args = e.args;
        }
    });
    host::beginElement(2);
    pulsesequence();
    host::setLogSink([](const host::LogEntry&) {});
    run.chirp = host::userdir + "/shapelib/" + orv::kChirpShapeName + ".RF";
    return run;
}

}  // namespace orv::bench
