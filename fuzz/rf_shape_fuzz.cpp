// An RF shape file, header and samples: init_rf reads the header keywords and the host counts
// the sample lines for the width it plays. A file either gives a pulse with finite figures and a
// positive width, or is refused with the reader's codes and messages.
//
// fuzz-dict: rf
// fuzz-seeds: share/system/shapelib tests/fixtures/rf
#include <cmath>
#include <string>

#include "host/standin.h"
#include "rf/rffile.h"
#include "support.h"

using orv::fuzz::finding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    orv::fuzz::freshRun();
    orv::fuzz::writeFile(orv::fuzz::scratch().user / "shapelib" / "fz.RF",
                         orv::fuzz::text(data, size));
    orv::RfPulse rf;
    try {
        orv::init_rf(rf, "fz", 1.234e-3, 90, 2e-6, 2e-6);
    } catch (const host::RunAborted&) {
        return 0;
    }
    if (!(rf.rfDuration > 0) || !std::isfinite(rf.rfDuration))
        finding("width %g played for 1.234 ms", rf.rfDuration);
    if (rf.error == 0) {
        const orv::RfHeader& h = rf.header;
        for (const double v : {h.exciteWidth, h.invertWidth, h.integral, h.rfFraction, h.version})
            if (!std::isfinite(v)) finding("a header figure is not finite");
    }
    return 0;
}
