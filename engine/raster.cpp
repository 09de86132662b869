#include "engine/raster.h"

#include <cmath>

#include "base/state.h"
#include "host/host.h"

namespace orv {

double granularity(double value, double step)
{
    if (std::fabs(value) <= kTol) return 0.0;
    if (value < 0.0) return value;
    // A zero or non-finite step (or one so small that the quotient overflows) has no next
    // multiple; the value stays rather than becoming NaN or infinite. onRaster() treats such a
    // step as failing the raster test.
    if (!std::isfinite(step)) return value;
    if (step > value && std::fabs(value - step) > kTol) return step;
    const double q = value / step;
    if (!std::isfinite(q)) return value;
    const double f = std::floor(q);
    if (std::fabs(q - f) <= kTol || std::fabs(q - f - 1.0) <= kTol) return value;
    return (f + 1.0) * step;
}

bool onRaster(double value, double step)
{
    if (step == 0.0 || !std::isfinite(step) || !std::isfinite(value)) return false;
    if (std::fabs(value) > kTol && value > 0.0 && !std::isfinite(value / step)) return false;
    return std::fabs(value - granularity(value, step)) <= kTol;
}

namespace {
bool fixedRampInForce()
{
    return trampfixed > 0.0 && std::fabs(trampfixed) > kTol;
}
}  // namespace

void forceRampTime(double& t)
{
    if (!fixedRampInForce()) return;
    if (host::trise > t && std::fabs(t - host::trise) > kTol)
        t = granularity(host::trise, kGradRaster);
    if (trampfixed > t && std::fabs(t - trampfixed) > kTol)
        t = granularity(trampfixed, kGradRaster);
}

void adjustCalcFlag(std::int32_t& flag)
{
    if (!fixedRampInForce()) return;
    if (validCalcFlag(flag) && !givesRampTime(flag)) flag += 4;
}

double limitResolution(double x)
{
    const double q = x / 1e-5;
    const double b = std::floor(q + 0.5);
    if (std::fabs(q - b) > 1e-4) return std::ceil(q) * 1e-5;
    return b * 1e-5;
}

}  // namespace orv
