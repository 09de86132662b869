// Library state shared by the three builds, and the build selection.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

enum class Build { Acquisition, Display, Timing };

Build currentBuild();
// The size of a text buffer in the running build, terminating zero included: the host declares
// its texts 256 characters long in the acquisition build and 512 in the display and timing
// builds, and the library's buffers follow it.
std::size_t textCapacity();
// "" for the acquisition build, "x_" for display, "t_" for timing.
const char* buildPrefix();
// A function's name as compiled in the running build ("calcGeneric" -> "x_calcGeneric").
std::string buildName(const char* plainName);

// Selects a build for the lifetime of the guard (the entry points hold one for their run).
class BuildScope {
public:
    explicit BuildScope(Build b);
    ~BuildScope();
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    Build previous_;
};

// Library switches and error state (zero at process start).
extern int orverror;
extern int orvabort;
extern int orvdisplay;
extern int orvarray;
extern int orvpower;
extern int orvEventDebug;
extern double trampfixed;

// The gate of the building blocks, which orvarray switches: base/gate.h.

// Puts the switches, the error state and the build back to their process-start values (part of
// orv::resetLibrary, sequence/reset.h).
void resetLibraryState();

}  // namespace orv
