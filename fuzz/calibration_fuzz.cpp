// The RF power calibration file (pulsecal): any file either gives a coil's powers within the
// transmitter's range, or one of the calibration's codes with its message.
//
// fuzz-dict: calibration
// fuzz-seeds: share/system
#include <cmath>
#include <string>

#include "base/state.h"
#include "host/standin.h"
#include "rf/power.h"
#include "rf/rfpulse.h"
#include "support.h"

using orv::fuzz::finding;

namespace {

// A pulse of its own, so the calibration depends on nothing but the file.
const char* const kPulse =
    "# VERSION 1.0\n# TYPE selective\n# MODULATION amplitude\n# EXCITEWIDTH 2.7\n"
    "# INVERTWIDTH 1.5\n# INTEGRAL 0.41\n# RF_FRACTION 0.5\n0 1023 1\n0 1023 1\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    const orv::fuzz::Scratch& s = orv::fuzz::scratch();
    static const bool pulse = (orv::fuzz::writeFile(s.user / "shapelib" / "fzp.RF", kPulse), true);
    (void)pulse;
    orv::fuzz::writeFile(s.user / "pulsecal", orv::fuzz::text(data, size));
    const char* const coils[] = {"volume", "head", "surface", "x"};
    orv::RfPulse rf;
    orv::initRf(rf);
    rf.pulseName = "fzp";
    rf.rfDuration = size % 2 ? 1e-3 : 2.5e-6;
    rf.flip = size % 3 ? 90 : 180;
    rf.rfcoil = coils[size % 4];
    orv::orvabort = (size / 4) % 2;
    int code = 0;
    try {
        code = orv::calcPower(rf, rf.rfcoil.c_str());
    } catch (const host::RunAborted&) {
        return 0;
    }
    if (code == 0 && rf.error == 0) {
        if (!std::isfinite(rf.powerCoarse) || rf.powerCoarse > 79 + 1e-9)
            finding("coarse power %g", rf.powerCoarse);
        if (!std::isfinite(rf.powerFine) || rf.powerFine < 0 || rf.powerFine > 4095 + 1e-9)
            finding("fine power %g", rf.powerFine);
    }
    return 0;
}
