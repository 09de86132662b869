/*
 * Holds the checks that the preparation modules share, each ending the run through refuse with a
 * message that names the calling builder. The fine-power check runs over what a builder has
 * already computed. The slice checks read host::ns and host::seqcon before a module sizes or
 * indexes its per-slice lists. nameRampsBeyondDuration runs before a lobe's generic calculation,
 * so its warning comes ahead of that calculation's refusal.
 */
#include "modules/prep_support.h"

#include <cmath>
#include <numbers>
#include <string>

#include "base/error.h"
#include "base/gate.h"
#include "base/state.h"
#include "base/text.h"
#include "engine/primitive.h"
#include "engine/raster.h"
#include "host/host.h"

namespace orv {

void requireFinePowers(const char* function, const char* table, const double* powers, int count,
                       const char* origin)
{
    for (int i = 0; i < count; ++i) {
        const double p = powers[i];
        // p == p is false only for NaN, so a NaN power reaches refuse; the other two tests go
        // through the library's tolerance, so a value just past 0 or 4095 still passes.
        if (p == p && !below(p, 0.0) && !exceeds(p, 4095.0)) continue;
        refuse("%s: fine power %s[%d] = %s is outside 0 to 4095 (%s)", buildName(function).c_str(),
               table, i, asGiven(p).c_str(), origin);
    }
}

void requireSlicePositions(const char* function)
{
    // A count equal to host::maxSlices still fits.
    if (host::ns > host::maxSlices)
        refuse("%s: %s slices (ns) exceed the %d slice positions (pss) it can hold",
               buildName(function).c_str(), asGiven(host::ns).c_str(), host::maxSlices);
}

char sliceListMode(const char* function)
{
    // Checked before the index below, which needs a second character.
    if (host::seqcon.size() < 2)
        refuse("%s: seqcon ('%s') has no second character: the slice-loop mode of the slice lists",
               buildName(function).c_str(), host::printable(host::seqcon).c_str());
    return host::seqcon[1];
}

void nameRampsBeyondDuration(const GenericGradient& g, const FixedLobe& lobe)
{
    // What the generic calculation refuses otherwise first, or solves without these ramps.
    if (!computedThisElement(g.blocks) || g.shape != SHAPE_TRAPEZOID || g.noPlateau == 1 ||
        g.calcFlag != MOMENT_FROM_DURATION_AMPLITUDE)
        return;
    const double a = std::fabs(g.amp);
    // A zero, NaN or over-limit amplitude, or a duration that is not positive, returns silently:
    // the generic calculation refuses these with its own message.
    if (!(a > 0) || exceeds(a, g.maxGrad) || !(g.duration > 0)) return;
    // The ramps as the calculation designs them, linear (a/S) or quarter sines (pi a/(2S)).
    const bool sine = g.rampUp.shape.function == FUNCTION_SINE;
    const double factor = sine ? std::numbers::pi / 2 : 1.0;
    const double slope = systemSlewRate();
    // Each put on the lobe's raster; the plateau between them fills the rest.
    const double res = g.resolution;
    const double ramp = granularity(rampTime(sine, a, slope), res);
    const double least = 2 * ramp;
    // Only ramps that together outlast the duration warn: ramps of 0.3 ms each give 0.6 ms, which
    // is more than a 0.5 ms lobe.
    if (!exceeds(least, g.duration)) return;
    // The most amplitude is the slope times half the duration, cut to whole raster steps and
    // divided by pi/2 for sine ramps. With 1 ms, a 4 us raster and 20000 (G/cm)/s this gives 125
    // steps, 0.5 ms and 10 G/cm. The 1e-9 keeps floor from losing a step to rounding.
    const double most =
        downToThreeDigits(slope * std::floor(g.duration / (2 * res) + 1e-9) * res / factor);
    std::string change = sformat("raise %s to %s s", lobe.durationName, asComputed(least).c_str());
    // A negative amplitude is raised towards -most, which shrinks its size; with nothing left to
    // play (most 0), only the duration is suggested.
    if (most > 0)
        change += sformat(", or %s %s to %s G/cm", lobe.amplitude < 0 ? "raise" : "lower",
                          lobe.amplitudeName, asGiven(lobe.amplitude < 0 ? -most : most).c_str());
    const std::string head =
        lobe.builder ? buildName(lobe.builder) + ": " + lobe.what : std::string(lobe.what);
    warnRefusal(
        "%s (%s %s G/cm for %s %s s) ramps up and down in %s s each at %s: %s s, longer than "
        "%s; %s",
        head.c_str(), lobe.amplitudeName, asGiven(lobe.amplitude).c_str(), lobe.durationName,
        asGiven(lobe.duration).c_str(), asComputed(ramp).c_str(), riseTimeInForce().c_str(),
        asComputed(least).c_str(), lobe.durationName, change.c_str());
}

}  // namespace orv
