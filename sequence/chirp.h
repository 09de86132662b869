// The chirp refocusing pulses' shape: the template's time-bandwidth line rewritten for this run,
// a hard reference pulse calibrated for the generator's power, the host's shape generator run,
// and the generated shape's record read back and checked. The same in all three builds.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "rf/rfpulse.h"

namespace orv {

// The generated shape and its template (in "<userdir>/wavelib/decoupling").
inline constexpr const char* kChirpShapeName = "jHAXOchirp180";
inline constexpr const char* kChirpTemplate = "WURST180";
inline constexpr const char* kChirpTemplateCopy = "WURST180tmp";
// The template's time-bandwidth line holds this times Rvalue.
inline constexpr double kPwbwFactor = 0.8574;

// Where the sequence's chirp length and Rvalue come from, for naming what sets the chirp's
// power (0 and false: not known, not named).
struct ChirpOrigin {
    double Ta = 0;                  // s: the readout train, Tp = Ta * 0.25 / belta
    double belta = 0;               // the y share of the chirp bandwidth
    bool RvalueFromResmod = false;  // Resmod "FT": Rvalue = nv / nseg * 0.25 / belta / (1 - belta)
};

// Rewrites the template, runs the generator for a chirp of length Tp (s) and returns the
// generated shape's record; ends the run (host::abort_message) on any failure and when the
// chirp's coarse power is above 50 dB.
host::GeneratedShape generateChirp(double Rvalue, double Tp, double cpcor,
                                   const ChirpOrigin& origin = {});

// Ends the run, naming the path, when a path the chirp forms under the user directory would not
// fit the host's 255 characters: called before anything of the run is written, so a user
// directory too long for the run is named at once rather than failing a file some steps later.
void checkChirpPaths();

// ---- the steps, in the order generateChirp takes them ----

// Copies the template to its copy, with the time-bandwidth line ("pwbw \t= 92") replaced by
// 0.8574 * Rvalue. The template is read in pieces of at most 255 characters.
void rewriteChirpTemplate(double Rvalue);

// The reference power (dB) of a calibrated hard pulse: coarse + 20 log10(fine / 4095). Ends the
// run when the fine power is not above 0 (there is no power to refer to).
double chirpReferencePower(const RfPulse& reference);

// The generator's command text (for the log) and the argument vector built from the same values.
struct ChirpCommand {
    std::string text;
    std::vector<std::string> args;
};
// Ends the run when a value is not a finite number or the command would not fit 255 characters.
ChirpCommand chirpCommand(double Tp, double referencePower, double referenceLength);

// Removes the previous chirp shape, runs the generator and reads its fresh record; ends the run
// with the generator's own message when it could not run, failed or left no record.
host::GeneratedShape runChirpGenerator(const ChirpCommand& command);

// Ends the run on a record the sequence cannot play (pwr not a finite number, pw not above 0 or
// not the width the host plays for the chirp length Tp, pwrf outside 0 .. 4095, a name without
// its terminator).
void checkChirpShape(const host::GeneratedShape& shape, double Tp);
// Ends the run when the chirp's pwr is above 50 dB, after a warning that gives the figure, the
// limit and what sets it: cpcor, Rvalue and the chirp length Tp (with the origin, Ta and belta,
// and whether Resmod computed Rvalue).
void checkChirpPower(const host::GeneratedShape& shape, double Rvalue, double Tp, double cpcor,
                     const ChirpOrigin& origin = {});

}  // namespace orv
