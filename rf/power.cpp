#include "rf/power.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "base/error.h"
#include "base/files.h"
#include "base/state.h"
#include "base/text.h"
#include "base/tokens.h"
#include "base/writeback.h"
#include "host/host.h"
#include "rf/rffile.h"
#include "rf/source.h"

namespace orv {

namespace {

enum class Lookup { Found, NotFound, BadEntry };

// Reads the next token; `endsFile` when the file ended right after it.
bool nextToken(std::FILE* file, Token& token, bool& endsFile)
{
    if (!readToken(file, token)) return false;
    endsFile = std::feof(file) != 0 || std::ferror(file) != 0;
    return true;
}

// A whole token that is a finite single-precision number.
bool tokenNumber(const std::string& token, float& value)
{
    if (token.empty()) return false;
    char* end = nullptr;
    value = std::strtof(token.c_str(), &end);
    return end == token.c_str() + token.size() && std::isfinite(value);
}

// The coil's reference hard pulse in a calibration file.
struct Reference {
    float width = 0;  // µs
    float flip = 0;   // degrees
    float power = 0;  // coarse power, dB
};

// Finds the coil's entry: the first whole token equal to the coil name that the file does not
// end with, then its three values.
Lookup lookupCoil(std::FILE* file, const std::string& coil, Reference& ref, std::string& why)
{
    Token token;
    bool endsFile = false;
    for (;;) {
        if (!nextToken(file, token, endsFile)) return Lookup::NotFound;
        if (token.tooLong) {
            why = sformat("a token longer than %zu characters", kMaxTextLength);
            return Lookup::BadEntry;
        }
        if (token.text == coil) {
            if (endsFile) return Lookup::NotFound;
            break;
        }
    }
    float* values[] = {&ref.width, &ref.flip, &ref.power};
    for (float* v : values) {
        if (!nextToken(file, token, endsFile)) {
            why = "fewer than three values after the coil name";
            return Lookup::BadEntry;
        }
        if (token.tooLong || !tokenNumber(token.text, *v)) {
            why = "a value after the coil name is not a number";
            return Lookup::BadEntry;
        }
    }
    if (!(ref.width > 0) || !(ref.flip > 0)) {
        why = "the reference width and flip angle must be above 0";
        return Lookup::BadEntry;
    }
    return Lookup::Found;
}

// Opens a calibration file that fits the host's path buffer, through the host's opener: only a
// regular file (a directory of that name opens but holds no entries, and must not hide the
// system's file; a FIFO would block).
FilePtr openCalibration(const std::string& path)
{
    if (!host::fitsHostBuffer(path, kMaxTextLength + 1)) return {};
    host::Input in = host::openInput(path, host::InputKind::Calibration);
    // Said when a file of that name is there but cannot be used (unreadable, a directory, a FIFO,
    // a device, too large); an absent one is the ordinary case of the user's file.
    if (!in.file && in.refusal != host::Refusal::Missing)
        host::warn_message("Warning: calibration file %s %s\n", host::printable(path).c_str(),
                           in.why.c_str());
    return std::move(in.file);
}

// The coil's reference from the user's calibration file, else the system's. Returns None,
// CalibrationFileMissing, NoCoilEntry, or UnknownCalibrationCase for an unusable entry. The
// run's texts for these name neither the file nor the reason, so each is warned first.
Err findReference(const std::string& coil, Reference& ref)
{
    std::string path = host::userdir + "/pulsecal";
    FilePtr in = openCalibration(path);
    if (!in) {
        path = host::systemdir + "/pulsecal";
        in = openCalibration(path);
    }
    if (!in) return Err::CalibrationFileMissing;
    std::string why;
    errno = 0;
    Lookup found =
        coil.size() <= kMaxTextLength ? lookupCoil(in.get(), coil, ref, why) : Lookup::NotFound;
    const int readError = errno;
    if (std::ferror(in.get())) {
        why = sformat("cannot be read (%s)",
                      readError != 0 ? std::strerror(readError) : "read error");
        found = Lookup::NotFound;
    } else if (found == Lookup::NotFound) {
        why = sformat("holds no entry for rfcoil '%s'", host::printable(coil).c_str());
    }
    in.reset();
    if (found == Lookup::NotFound) {
        host::warn_message("Warning: calibration file %s %s\n", host::printable(path).c_str(),
                           why.c_str());
        return Err::NoCoilEntry;
    }
    if (found == Lookup::BadEntry) {
        host::warn_message("Warning: calibration file %s, rfcoil '%s': %s\n",
                           host::printable(path).c_str(), host::printable(coil).c_str(),
                           why.c_str());
        return Err::UnknownCalibrationCase;
    }
    return Err::None;
}

// The coarse (dB, up to 79) and fine (up to 4095) settings of power level u. Returns None,
// CoarsePowerTooLarge (u not finite, or above 79 dB) or FinePowerTooLarge.
Err powerSettings(double u, double& coarse, double& fine)
{
    if (!std::isfinite(u)) return Err::CoarsePowerTooLarge;
    const PowerSplit split = splitPower(u);
    coarse = split.coarse;
    fine = split.fine;
    if (fine > 4095 && std::fabs(fine - 4095) > 1e-9) return Err::FinePowerTooLarge;
    if (coarse > 79 && std::fabs(coarse - 79) > 1e-9) return Err::CoarsePowerTooLarge;
    return Err::None;
}

}  // namespace

PowerSplit splitPower(double level)
{
    const double coarse = std::ceil(level);
    return {coarse, std::floor(4095 * std::exp(std::numbers::ln10 * (coarse - level) / -20) + 0.5)};
}

double rfPowerLevel(float w, float a, float P, double T, double I, double p)
{
    const float wRef = static_cast<float>(w * 1e-6);
    return 20 * (std::log((wRef / T) / I * p / a) / std::numbers::ln10) + P;
}

int calcPower(RfPulse& rf, const char* coilName)
{
    const std::string coil = coilName ? coilName : "";
    rf.display = 0;  // the header reread prints nothing
    const double p = rf.flip * rf.flipMult;
    if (std::fabs(p) <= 1e-9) {
        host::warn_message("Warning: flip angle or multiplier are zero for one or more pulses");
        rf.powerCoarse = -16;
        rf.powerFine = 0;
        return 0;
    }
    rf.powerCoarse = rf.coarseParamName.empty() ? -16 : host::getval(rf.coarseParamName.c_str());
    rf.powerFine = rf.fineParamName.empty() ? 0 : host::getval(rf.fineParamName.c_str());
    if (rf.flip < 0 && std::fabs(rf.flip) > 1e-9) return 0;
    if (orvpower == 1) return 0;

    readRfPulse(rf);
    Reference ref;
    if (const Err failed = findReference(coil, ref); failed != Err::None)
        ORV_FAIL(rf, failed, rf.error);

    // Written so that a NaN integral fails too: such pulses keep the parameter powers.
    if (!(rf.header.integral > 1e-9)) return 0;
    // A negative multiplier on a positive flip has no power (the log of a negative number).
    if (p < 0) ORV_FAIL(rf, Err::NegativeFlip, rf.error);

    const double u =
        rfPowerLevel(ref.width, ref.flip, ref.power, rf.rfDuration, rf.header.integral, p);
    double coarse = 0, fine = 0;
    if (const Err failed = powerSettings(u, coarse, fine); failed != Err::None) {
        rf.powerCoarse = 0;
        rf.powerFine = 0;
        ORV_FAIL(rf, failed, rf.error);
    }
    rf.powerCoarse = coarse;
    rf.powerFine = fine;
    if (orvdisplay == 3) displayRf(rf);
    return 0;
}

void calc_rf(RfPulse& rf, const char* coarseParam, const char* fineParam)
{
    rf.coarseParamName = coarseParam ? coarseParam : "";
    rf.fineParamName = fineParam ? fineParam : "";
    // The message follows what this call stored: a code an earlier element left in the record
    // (error is never cleared) must not stop a run whose calibration succeeded.
    const int failed = calcPower(rf, rf.rfcoil.c_str());
    switch (failed) {
    case code(Err::CalibrationFileMissing):
        orv_abort_message("ERROR: Can't find a pulsecal file");
        break;
    case code(Err::NoCoilEntry):
        orv_abort_message("ERROR: rfcoil '%s' not found in pulsecal file",
                          host::printable(rf.rfcoil).c_str());
        break;
    case code(Err::CoarsePowerTooLarge):
        orv_abort_message("ERROR rf pulse '%s': Coarse power too large (pw = %.2fus, flip = %.2f",
                          host::printable(rf.pulseName).c_str(), rf.rfDuration * 1e6, rf.flip);
        break;
    default: break;
    }
    // Powers of a calibration that failed here are not the operator's: leave the parameters.
    if (failed != 0) return;
    if (rf.flip >= 0 && orvpower == 0 && host::ix == 1) {
        if (!rf.coarseParamName.empty()) putarray(rf.coarseParamName.c_str(), &rf.powerCoarse, 1);
        if (!rf.fineParamName.empty()) putarray(rf.fineParamName.c_str(), &rf.powerFine, 1);
    }
}

}  // namespace orv
