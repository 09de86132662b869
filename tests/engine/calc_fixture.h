// Shared set-up of the generic-gradient tests: a system of gmax 4 G/cm and trise 200 us
// (slew limit 20000 (G/cm)/s), reports printed so that their codes can be read back.
#pragma once

#include <cmath>
#include <vector>

#include "base/state.h"
#include "engine/calc_generic.h"
#include "engine/generic.h"
#include "engine/raster.h"
#include "host/standin.h"
#include "support/support.h"

namespace orv::test {

inline constexpr double kRes = 4e-6;
inline constexpr double kSys = 20000.0;  // gmax / trise

class GenericCalcTest : public OrvTest {
protected:
    void SetUp() override
    {
        OrvTest::SetUp();
        host::gmax = 4.0;
        host::trise = 200e-6;
        host::setParameter("rollout", 0.0);
        orvabort = 1;  // print report blocks, go on
    }

    // A generic record holding a request, as a building block would fill it. No shape file
    // unless a test asks for one.
    static GenericGradient request(std::int32_t shape, std::int32_t flag, double amp,
                                   double duration, double m0, double tramp = 0.0,
                                   std::int32_t function = FUNCTION_LINEAR)
    {
        GenericGradient g;
        initGeneric(g);
        g.shape = shape;
        g.calcFlag = flag;
        g.amp = amp;
        g.duration = duration;
        g.m0 = m0;
        g.tramp = tramp;
        g.rampUp.shape.function = function;
        g.rampDown.shape.function = function;
        g.writeToDiskFlag = 0;
        return g;
    }

    // Codes of the report blocks printed so far, in order.
    std::vector<int> reportedCodes() { return orv::test::reportedCodes(output().text()); }

    // Largest rising and falling step of the samples (from the start amplitude), in (G/cm)/s.
    static double steepestStep(const GenericGradient& g)
    {
        double prev = g.startAmp, worst = 0.0;
        for (double v : g.dataPoints) {
            worst = std::fmax(worst, std::fabs(v - prev) / g.resolution);
            prev = v;
        }
        return worst;
    }
    static double peak(const GenericGradient& g)
    {
        double p = std::fabs(g.startAmp);
        for (double v : g.dataPoints) p = std::fmax(p, std::fabs(v));
        return p;
    }
    // Trapezoidal-rule area of the piecewise-linear waveform (computed here, not by the library).
    static double area(const GenericGradient& g)
    {
        double prev = g.startAmp, a = 0.0;
        for (double v : g.dataPoints) {
            a += 0.5 * (prev + v) * g.resolution;
            prev = v;
        }
        return a;
    }
};

}  // namespace orv::test
