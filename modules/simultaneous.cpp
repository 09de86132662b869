// Trapezoids from any two of amplitude, duration and moment, and simultaneous gradients: up to
// three trapezoid lobes given one common duration and ramp time.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/error.h"
#include "base/params.h"
#include "engine/calc_generic.h"
#include "engine/dump.h"
#include "engine/raster.h"
#include "modules/block_support.h"
#include "modules/blocks.h"

namespace orv {

namespace {

// The calc flag for the inputs given; the constructor's flag when the inputs do not name one
// of the three calculations (all three given, or only one).
std::int32_t trapezoidFlag(double amp, double duration, double moment, std::int32_t constructed)
{
    const bool a = amp != 0.0, d = duration != 0.0, m = moment != 0.0;
    if (a && d && !m) return MOMENT_FROM_DURATION_AMPLITUDE;
    if (!a && d && m) return AMPLITUDE_FROM_MOMENT_DURATION;
    if (a && !d && m) return DURATION_FROM_MOMENT_AMPLITUDE;
    return constructed;
}

using Lobes = std::array<GenericGradient*, 3>;

// The lobes that have a calculation of their own (generic, refocus, dephase, phase encode); the
// others (the null kind) take part in nothing but the common timing written into them.
bool computed(const GenericGradient& g)
{
    return g.type >= TYPE_GENERIC && g.type <= TYPE_PHASE;
}

// The first lobe with a calculation: its raster and, with a fixed ramp time, its ramp time are
// the common ones. Null when there is none.
const GenericGradient* leadLobe(const Lobes& lobes)
{
    for (const GenericGradient* g : lobes)
        if (computed(*g)) return g;
    return nullptr;
}

void requireTrapezoids(const Lobes& lobes)
{
    for (int k = 0; k < 3; ++k) {
        if (lobes[k]->shape == SHAPE_TRAPEZOID) continue;
        displayGeneric(*lobes[k]);
        orv_abort_message("ERROR calc_sim_gradient: Gradient %d ('%s') must be trapezoidal", k,
                          lobes[k]->name.c_str());
    }
}

// The largest effective duration (duration less one ramp: the time that, multiplied by the
// amplitude, gives a trapezoid's moment) of the lobes with a calculation, 0 when there is none.
double commonEffectiveDuration(const Lobes& lobes)
{
    double p = 0.0;
    bool first = true;
    for (const GenericGradient* g : lobes) {
        if (!computed(*g)) continue;
        const double own = g->duration - g->tramp;
        p = first ? own : std::max(p, own);
        first = false;
    }
    return p;
}

// A lobe that carries no moment (a diffusion lobe of gdiff 0), which a calculation from its
// moment would refuse. A phase encode's moment of 0 asks for the one its lines need instead.
bool carriesNoMoment(const GenericGradient& g)
{
    return g.type != TYPE_PHASE && nearlyZero(std::fabs(g.m0) + std::fabs(g.userAreaOffset));
}

// The ramp time that lets every lobe reach, at its own slew rate, the amplitude its moment needs
// over the effective duration `p`; put on the raster. A lobe without a moment stays at 0 and asks
// nothing (its own ramp, the slope of amplitude 0 or of one shape step, can be 0). False (after
// the message) when a lobe with a moment has no slew rate to reach it with.
bool neededRamp(const Lobes& lobes, double p, double raster, double& ramp)
{
    ramp = 0.0;
    for (int k = 0; k < 3; ++k) {
        const GenericGradient& g = *lobes[k];
        if (!computed(g) || carriesNoMoment(g)) continue;
        if (nearlyZero(g.slewRate)) {
            orv_abort_message("ERROR calc_sim_gradient: Gradient %d ('%s') has a slew rate of 0", k,
                              g.name.c_str());
            return false;
        }
        ramp = std::max(ramp, (std::fabs(g.m0) + std::fabs(g.userAreaOffset)) / p / g.slewRate);
    }
    ramp = granularity(ramp, raster);
    return true;
}

// Computes a lobe with a calculation by its kind's.
void calculateByKind(GenericGradient& g)
{
    switch (g.type) {
    case TYPE_GENERIC: calcGeneric(g); break;
    case TYPE_REFOCUS: calcRefocus(g); break;
    case TYPE_DEPHASE: calcDephase(g); break;
    case TYPE_PHASE: calcPhase(g); break;
    default: break;
    }
}

// Recomputes a lobe by its kind and writes its amplitude (and a phase encode's duration) back.
// A lobe without a moment keeps amplitude 0 over the common duration and ramp, designed as
// calc_generic designs a lobe of amplitude 0. False for a lobe with no calculation.
bool recompute(GenericGradient& g)
{
    if (!computed(g)) return false;
    if (carriesNoMoment(g)) {
        g.calcFlag = MOMENT_FROM_DURATION_AMPLITUDE_RAMP;
        calcAtZeroAmplitude(g, calculateByKind);
    } else {
        calculateByKind(g);
    }
    writeBack(g.ampParamName.c_str(), g.amp);
    if (g.type == TYPE_PHASE) writeBack(g.durationParamName.c_str(), g.duration);
    return true;
}

}  // namespace

void trapezoid(GenericGradient& g, const char* name, double amp, double duration, double moment,
               std::int32_t writeToDisk)
{
    if (amp == 0.0 && duration == 0.0 && moment == 0.0) {
        orv_abort_message("ERROR gradient %s: All input values to <trapezoid> function are zero",
                          nameText(name));
        return;
    }
    initGeneric(g);
    g.writeToDiskFlag = writeToDisk;
    g.amp = amp;
    g.duration = duration;
    g.m0 = moment;
    g.maxGrad = host::gmax;
    g.name = nameText(name);
    const double limit = glim * host::gmax;
    if (amp > limit) {
        orv_abort_message("ERROR gradient %s: amp too large (%f), reduced to glim*gmax (%f)",
                          nameText(name), amp, limit);
        g.amp = limit;
    }
    // Stored as chosen, not turned into their ramp-time forms: the engine chooses the ramps.
    g.calcFlag = trapezoidFlag(amp, duration, moment, g.calcFlag);
    calcGeneric(g);
}

double calc_sim_gradient(GenericGradient& first, GenericGradient& second, GenericGradient& third,
                         double duration, std::int32_t writeToDisk)
{
    for (const GenericGradient* g : {&first, &second, &third}) noteBlockDesign(g);
    BlockCall call(__func__);
    call << duration << writeToDisk;
    // A phase encode's recalculation computes its peAmp and offsetAmp; the others' are left.
    const auto use = [](const GenericGradient& g) {
        return calculationUse(g.type == TYPE_PHASE ? 0 : kPhaseEncodeOnly);
    };
    const BlockGate<GenericGradient, 3> computing(std::move(call), {&first, &second, &third},
                                                  {use(first), use(second), use(third)});
    if (!computing) return first.duration;
    const Lobes lobes{&first, &second, &third};
    requireTrapezoids(lobes);

    // Every lobe's amplitude is its moment over the common effective duration.
    const double p = commonEffectiveDuration(lobes);
    const GenericGradient* lead = leadLobe(lobes);
    if (!lead || !exceeds(p, 0.0)) {
        orv_abort_message(
            "ERROR calc_sim_gradient: Effective duration (%g) of the gradients "
            "is not above 0",
            p);
        return first.duration;
    }
    const double raster = lead->resolution;
    // With a fixed ramp time every lobe takes the first one's ramp, as it is.
    double ramp = lead->tramp;
    const bool fixedRamp = trampfixed > 0;
    if (!fixedRamp && !neededRamp(lobes, p, raster, ramp)) return first.duration;

    const double shortest = p + ramp;
    const double requested = granularity(duration, raster);
    const double common = shortest > requested ? shortest : requested;

    for (GenericGradient* g : lobes) {
        g->duration = common;
        g->tramp = ramp;
        g->calcFlag = AMPLITUDE_FROM_MOMENT_DURATION_RAMP;
        g->writeToDiskFlag = writeToDisk;
    }
    int unspecified = 0;
    for (GenericGradient* g : lobes)
        if (!recompute(*g)) ++unspecified;
    if (unspecified > 1)
        orv_abort_message("ERROR calc_sim_gradient: 2 or more unspecified gradients as arguments");
    return common;
}

}  // namespace orv
