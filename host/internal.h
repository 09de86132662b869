// Helpers shared by the stand-in's sources (not part of the host interface).
#pragma once

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "host/standin.h"
#include "host/statements.h"

namespace host::detail {

// printf into a std::string, whatever its length.
std::string vformat(const char* format, va_list args);
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Argument texts of the log: numbers in their shortest round-trip form, texts quoted.
std::string num(double value);
std::string num(long long value);
inline std::string num(int value)
{
    return num(static_cast<long long>(value));
}
std::string quoted(const char* text);
std::string mode(int character);  // 'c' for a printable character, else its number
// The first n values of an array (n from a count passed as a double; none for a null array).
std::string array(const double* values, double count);
std::string array(const int* values, int count);

// Appends one entry to the log (and hands it to the sink).
void record(Stream stream, std::string call, std::vector<std::string> args, std::string text,
            double duration = 0);
// A statement: rendered as call(arg, arg, ...).
void statement(std::string call, std::vector<std::string> args);

// Ends the run when a statement is handed a value that is not finite.
void requireFinite(const char* call, const char* what, double value);

// ---- shape files (shapes.cpp) ----

// What the host reads of a shape file: its sample lines (every line that is neither blank nor a
// '#' comment) and the STEPS of its header (its first "# STEPS N" line; -1 without one), read
// from where the stream stands, up to the end or until `enough` sample lines were counted.
struct ShapeLines {
    long samples = 0;
    long steps = -1;
};
ShapeLines readShapeLines(std::FILE* in, long enough = LONG_MAX);
// Whether a line is a sample line by that rule.
bool isSampleLine(std::string_view line);
// Forgets the gradient shapes read (gradientShape).
void forgetGradientShapes();

// ---- the tools (tool_run.cpp) ----

// For the tests: called with the watcher's pid once it is found ready, before the tool's child
// leaves it its group (a test kills it there, as someone may at that moment); null, the default,
// calls nothing.
extern void (*watcherReadyHook)(int watcher);
// The signals this process has a handler for (bit k for signal k + 1, the real-time ones
// included), as the kernel lists them; false when the list cannot be read (no /proc).
bool caughtSignals(std::uint64_t& caught);

// ---- parameter sets (params_*.cpp) ----

// A parameter name: a letter or '_', then letters, digits and '_'.
bool isParameterName(std::string_view s);
// Names the host reads as numbers (the real and integer globals, the lists) and as texts: a set
// that gives one of them the other kind is refused.
bool isRealGlobal(const std::string& name);
bool isTextGlobal(const std::string& name);
// The ratio gamma/2pi (Hz/G) of a nucleus the host knows by name ("H1", ...); nullptr otherwise.
const double* nucleusGamma(const std::string& name);

// The element begun last (1 before any).
int currentElement();
// The directory the runner gave for "userdir" or "systemdir"; nullptr for any other name and
// when the runner gave none.
const std::string* runnerDirectory(const std::string& name);
// The value of an installed parameter for the current element (its first value when it is not
// arrayed); nullptr when it is missing, of the other kind or without values.
const double* realValue(const Parameter* p);
const std::string* textValue(const Parameter* p);

// The host's arraydim for the current element: elements x receivers in use x the 's' loop counts.
double hostArraydim();

// Forgets the names the getters were asked for.
void forgetAskedNames();

// The version (Input::version) of the bytes openInput would answer `path` with from what the run
// keeps of it, found without opening anything; 0 when it would open and read the file.
std::uint64_t keptVersion(const std::string& path, InputKind kind);
// Forgets every file kept from a read (files.cpp).
void forgetInputs();
// For the tests: the clock the opener reads before the status of the file at `path`, against
// which the file's change time is judged (a change within the clock's step of the read may not
// show in it); null, the default, reads the system's coarse clock.
extern timespec (*fileClockHook)(const std::string& path);
// For the tests: the mount a file lies on as the opener sees it, handed the one the kernel
// reported (a file system mounted again has another); null, the default, takes it as reported.
extern std::uint64_t (*fileMountHook)(std::uint64_t reported);

// Restarts the per-run counters (list numbers).
void beginRun();
// Empties the log and removes its sink; puts the statement counters back.
void resetLog();
void resetStatements();

}  // namespace host::detail
