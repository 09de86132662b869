// The generator's template, chirp design and shape file (Rudo's own, not a library interface).
#pragma once

#include <string>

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

// Designs the chirp and writes "<userdir>/shapelib/<output>" through a temporary file; throws
// std::runtime_error with the reason on any bad input or failed write (no file is left then).
void generate(const Request& request, const std::string& userdir);

}  // namespace rudo
