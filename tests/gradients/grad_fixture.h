// Shared set-up of the gradient-kind tests: a system of gmax 4 G/cm and trise 200 us (slew
// limit 20000 (G/cm)/s), protons at 4257.64 Hz/G, a temporary user directory for shape files,
// and report blocks printed (orvabort 1) so that their codes and functions can be read back.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/state.h"
#include "base/text.h"
#include "engine/generic.h"
#include "engine/raster.h"
#include "gradients/kinds.h"
#include "host/standin.h"
#include "rf/rf.h"
#include "support/support.h"

namespace orv::test {

inline constexpr double kRes = 4e-6;
inline constexpr double kGamma = 4257.64;

// A readout request: an acquisition of `at` s with `n` points over `fov` mm (by default the
// 3.2 ms of 128 points over 250 mm most tests use); its shape is written only when asked.
inline ReadoutGradient readoutRequest(double at = 3.2e-3, std::int32_t n = 128, double fov = 250.0,
                                      bool write = false)
{
    ReadoutGradient g;
    initReadout(g);
    g.acqTime = at;
    g.numPointsFreq = n;
    g.fov = fov;
    if (!write) g.writeToDiskFlag = 0;
    return g;
}

class GradTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        dirs_ = std::make_unique<TempDirs>();
        host::setParameter("rollout", 0.0);
        host::setParameter("nucgamma", kGamma);
        host::gmax = 4.0;
        host::trise = 200e-6;
        orvabort = 1;  // print report blocks and go on
    }
    void TearDown() override
    {
        dirs_.reset();
        OrvTest::TearDown();
    }

    std::filesystem::path shapelib() const { return dirs_->user() / "shapelib"; }

    // An RF shape file "<name>.RF" with the header the slice-select calculation reads.
    void writeRfShape(const std::string& name, double excite, double invert, double fraction)
    {
        writeFile(shapelib() / (name + ".RF"),
                  sformat("# VERSION       1.0\n# TYPE          selective\n"
                          "# MODULATION    amplitude\n# EXCITEWIDTH   %.6f\n# INVERTWIDTH   %.6f\n"
                          "# INTEGRAL      0.2000\n# RF_FRACTION   %.6f\n"
                          "    0.0   1023.0   1.0\n    0.0   1023.0   1.0\n",
                          excite, invert, fraction));
    }

    // A pulse played from "<name>.RF": the record a building block would hand over.
    static RfPulse pulse(const std::string& name, double width, double flip, double rof1 = 0.0,
                         double rof2 = 0.0)
    {
        RfPulse rf;
        initRf(rf);
        rf.pulseName = name;
        rf.rfDuration = width;
        rf.flip = flip;
        rf.rof1 = rof1;
        rf.rof2 = rof2;
        return rf;
    }

    bool printed(const std::string& piece)
    {
        return output().text().find(piece) != std::string::npos;
    }

private:
    std::unique_ptr<TempDirs> dirs_;
};

// The piecewise-linear waveform of a sample array (sample i, from 1, is the value at i * step;
// the value at time 0 is `start`), evaluated and integrated here, independently of the library.
struct Waveform {
    const std::vector<double>& samples;
    double step;
    double start = 0.0;

    double valueAt(double t) const
    {
        const double x = t / step;
        const long i = static_cast<long>(std::floor(x));
        const double a = i <= 0 ? start : samples[static_cast<std::size_t>(i - 1)];
        if (i >= static_cast<long>(samples.size())) return samples.back();
        const double b = samples[static_cast<std::size_t>(i)];
        return a + (b - a) * (x - static_cast<double>(i));
    }
    double end() const { return static_cast<double>(samples.size()) * step; }
    // Integral of g(t) * (t - origin)^power from t0 to t1 (power 0 or 1), by Simpson's rule on
    // every raster piece (exact for the linear pieces).
    double integral(double t0, double t1, int power = 0, double origin = 0.0) const
    {
        double sum = 0.0;
        double a = t0;
        while (a < t1 - 1e-15) {
            const double next = std::min(t1, (std::floor(a / step + 1e-9) + 1.0) * step);
            const double m = 0.5 * (a + next);
            auto f = [&](double t) { return valueAt(t) * (power ? (t - origin) : 1.0); };
            sum += (next - a) / 6.0 * (f(a) + 4.0 * f(m) + f(next));
            a = next;
        }
        return sum;
    }
};

}  // namespace orv::test
