// The preparation modules, each once: its builder, its issuer, the reset of its own state and the
// duration its builder reports for what the issuer plays. resetLibrary (sequence/reset.cpp) walks
// this list, and so do the tests of the modules' state and of their reported times, so a module
// is reset and tested by its row here.
#pragma once

#include <span>

namespace orv {

struct PreparationModule {
    const char* builder;         // the builder's name, "create_satbands"
    void (*create)();            // the builder
    void (*issue)();             // the issuer; null: none (the labelling module leaves lists)
    void (*reset)();             // back to the process-start state; null: no state of its own
    const double* reportedTime;  // what the builder stores as the module's duration (s)
};

std::span<const PreparationModule> preparationModules();

}  // namespace orv
