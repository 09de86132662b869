// The generator's command line, template, chirp design and shape file: everything of Rudo but its
// main (Rudo's own, not a library interface; the fuzz harness links it).
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace rudo {

// The whole text is a finite number ("C" form, whatever the locale).
bool parseNumber(const std::string& text, double& value);

// What the command line asks for.
struct Request {
    std::string output;        // "NAME.RF", written into the user's shapelib
    std::string templateName;  // in the user's wavelib/decoupling
    double length = 0;         // pulse length, s
    bool haveTemplate = false;
    double step = 0;   // µs per sample
    double power = 0;  // dB at which a 90° hard pulse of referenceLength reaches its flip
    double referenceLength = 0;  // µs
};

// The template's keys ("key = value (comment)" lines); pwbw has no default.
struct Template {
    std::string shape = "wurst";  // amplitude envelope: only "wurst"
    double exponent = 20;         // "wurst": the envelope's exponent
    double pwbw = 0;              // pulse width times swept bandwidth
    std::string sweep = "linear";
    double adiabaticity = 10;  // "adiab": ω1² / (dω/dt) at the centre of the sweep
};

// Reads and checks a template; throws std::runtime_error naming the file (and line).
Template readTemplate(const std::string& path);

// What was written: the record's values, as the file holds them.
struct Generated {
    std::string name;  // the output name without ".RF"
    long steps = 0;
    double width = 0;   // pw, s: as the host plays the steps
    double coarse = 0;  // pwr, dB
    double fine = 0;    // pwrf
    double pwbw = 0;    // the template's, written as EXCITEWIDTH and INVERTWIDTH
};

// Designs the chirp and writes "<userdir>/shapelib/<output>" through a temporary file; throws
// std::runtime_error with the reason on any bad input or failed write (no file is left then).
Generated generate(const Request& request, const std::string& userdir);

// A bad command line (the usage line follows its message).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program's name; throws UsageError.
Request parseArguments(const std::vector<std::string>& args);

inline constexpr int kExitFailed = 1;  // bad template, bad values, a file that cannot be written
inline constexpr int kExitUsage = 2;   // bad command line
extern const char* const kUsage;

// The whole program but its process: the arguments after its name and the user directory (null
// when not set) in, the exit status out, with what it prints on standard error in `message`
// (empty on success) and, on success, what it wrote in `generated` when given. Every value it
// quotes from outside is escaped (host::printable), so the message holds no control byte but its
// line breaks.
int run(const std::vector<std::string>& args, const char* userdir, std::string& message,
        Generated* generated = nullptr);

}  // namespace rudo
