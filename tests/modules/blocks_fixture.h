// Shared set-up of the building-block tests: a system of gmax 4 G/cm and trise 200 us (slew
// limit 20000 (G/cm)/s), protons at 4257.64 Hz/G, glim 50 %, glimpe 100 %, a temporary user
// directory with the RF shapes "sinc90" and "asym" (time-bandwidth product 4, centre in the
// middle and at 0.3 from the end), and messages turned into warnings (orvabort 1) so that a
// block's whole course can be watched.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/standin.h"
#include "modules/blocks.h"
#include "rf/rfpulse.h"
#include "run_fixture.h"
#include "support/host_support.h"
#include "support/support.h"

namespace orv::test {

inline constexpr double kRes = 4e-6;
inline constexpr double kGamma = 4257.64;
inline constexpr double kGmax = 4.0;
inline constexpr double kSlew = 20000.0;

class BlockTest : public ModuleRunTest {
protected:
    std::string output() const { return capture_->text(); }
    std::string takeOutput() { return capture_->take(); }
    std::filesystem::path shapelib() const { return dirs_->user() / "shapelib"; }

    // A pulse played from "sinc90.RF", as the RF building blocks would hand it over.
    static RfPulse pulse(double width, double flip = 90.0)
    {
        RfPulse rf;
        initRf(rf);
        rf.pulseName = "sinc90";
        rf.rfDuration = width;
        rf.flip = flip;
        rf.rof1 = 0.0;
        rf.rof2 = 0.0;
        return rf;
    }

    static std::vector<std::string> warnings() { return messages("warn_message"); }
    static std::size_t putCmdCount() { return hostCalls("putCmd").size(); }

private:
    // An RF shape of time-bandwidth product 4 whose centre lies `fraction` of it from its end.
    void writeRfShape(const std::string& name, double fraction)
    {
        writeFile(shapelib() / (name + ".RF"),
                  sformat("# VERSION       1.0\n# TYPE          selective\n"
                          "# MODULATION    amplitude\n# EXCITEWIDTH   4.000000\n"
                          "# INVERTWIDTH   2.500000\n# INTEGRAL      0.2000\n"
                          "# RF_FRACTION   %.6f\n    0.0   1023.0   1.0\n    0.0   1023.0   1.0\n",
                          fraction));
    }
    void setUpRun() override
    {
        loadHostParameters("gmax 4\ntrise 0.0002\nnucgamma 4257.64\nrollout 0\n");
        dirs_ = std::make_unique<TempDirs>();
        writeRfShape("sinc90", 0.5);
        writeRfShape("asym", 0.3);
        glim = 0.5;
        glimpe = 1.0;
        orvabort = 1;
        capture_ = std::make_unique<CapturedOutput>();
    }
};

}  // namespace orv::test
