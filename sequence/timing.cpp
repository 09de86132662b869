// The second stage of a run: the optional spoiler and diffusion lobes, the minimum echo time and
// the two TE fillers, the preparation modules, and the minimum repetition time; each minimum is
// taken when asked for and otherwise checked against the user's value.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>

#include "base/error.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/block_support.h"
#include "modules/blocks.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "modules/mtc.h"
#include "modules/prep_support.h"
#include "modules/watersup.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

// A product that is not a number counts as not 0.
bool spoilerWanted()
{
    return !(host::gspoil * host::tspoil == 0.0);
}

// The echo-time terms: TEmin0 and Y from the records, A and B from the diffusion block.
struct EchoTerms {
    double TEmin0 = 0;
    double Y = 0;
    double A = 0;
    double B = 0;
    double base = 0;  // the echo time the fillers are measured from (te = base: D = 0)
};

// The amplitude the diffusion lobe plays: gdiff, or 0 where gdiff rounds to no step of the
// gradient DAC (gmax/32767), since such a lobe plays nothing. Designed at 0 (as for gdiff 0),
// the lobe carries no moment, so that b and the z lobes are those of what is played.
double playedDiffusionAmplitude()
{
    const double step = host::gmax / 32767.0;
    return std::fabs(host::gdiff) < 0.5 * step ? 0.0 : host::gdiff;
}

// The diffusion lobe of amplitude gdiff whose ramp-up and plateau last tdelta: designed for
// tdelta, then again lengthened by its ramp. Returns its effective duration (duration less one
// ramp), which sets its moment's centre.
double designDiffusionLobe()
{
    init_generic(diff_grad, "diff", playedDiffusionAmplitude(), host::tdelta);
    diff_grad.maxGrad = host::gmax;
    trampfixed = 0;
    nameRampsBeyondDuration(
        diff_grad, {nullptr, "the diffusion lobe", "gdiff", host::gdiff, "tdelta", host::tdelta});
    calc_generic(diff_grad, 0, "", "");
    diff_grad.duration += diff_grad.tramp;
    calc_generic(diff_grad, 0, "", "");
    return diff_grad.duration - diff_grad.tramp;
}

// Over the diffusion lobe's effective duration the z lobes need the amplitude of the larger of
// their moments, |half the rephaser| + |the diffusion moment along z|. Where that passes gmax
// while the half rephaser alone fits, gdiff is what to lower (a longer tdelta needs little less
// amplitude); where the half rephaser alone does not fit, the lobes are too short, as the check
// of the common duration says. A diffusion lobe that failed has reported why.
void requireSliceLobesWithinGmax(double halfRephaser, double effective)
{
    if (diff_grad.error != 0 || !(effective > 0)) return;
    const double needs = (std::fabs(halfRephaser) + std::fabs(diff_grad.m0 * dsl)) / effective;
    // Any excess counts: a z lobe at gmax whose moment needs a hair more than the width is a
    // raster step longer than the diffusion lobe.
    if (!(needs > host::gmax) || exceeds(std::fabs(halfRephaser) / effective, host::gmax)) return;
    refuse(
        "gdiff (%s G/cm) along the slice axis (dsl %s) with half the slice rephaser needs %s G/cm, "
        "above gmax (%s G/cm): lower gdiff",
        asGiven(host::gdiff).c_str(), asGiven(dsl).c_str(),
        shownAbove(needs, host::gmax, 1).c_str(), asGiven(host::gmax).c_str());
}

// The lobes' common ramp is what each lobe needs at its own slope; a diffusion lobe whose ramp to
// gdiff at gmax/trise is shorter than the raster's rounding (1e-9 s) has a ramp of 0 and no
// slope, and calc_sim_gradient cannot time the others by it. Named here, with the figures and
// what gdiff must be, before the library's refusal.
void nameDiffusionLobeWithoutRamp()
{
    if (diff_grad.error != 0 || nearlyZero(std::fabs(diff_grad.m0)) ||
        !nearlyZero(diff_grad.slewRate))
        return;
    const double slew = host::gmax / host::trise;
    // The oblique rule's trise is not the set's: said as such.
    const std::string rise =
        obliqueRiseInForce() ? sformat("gmax (%s G/cm) over %s", asGiven(host::gmax).c_str(),
                                       riseTimeInForce().c_str())
                             : sformat("gmax/trise (%s G/cm in %s s)", asGiven(host::gmax).c_str(),
                                       asGiven(host::trise).c_str());
    warnRefusal(
        "gdiff (%s G/cm) would ramp in %.3g s at %s, too short a ramp to time the diffusion lobes "
        "by: set gdiff above %g G/cm, or to 0",
        asGiven(host::gdiff).c_str(), std::fabs(host::gdiff) / slew, rise.c_str(),
        upToThreeDigits(kTol * slew));
}

// A z lobe is a dephase lobe, held to glim*gmax. It carries the diffusion gradient too: where
// glim*gmax cannot carry its moment within the diffusion lobe's effective duration, it is held
// to gmax, as the diffusion lobe is (a lobe longer than the diffusion lobe would end the run).
void designSliceLobe(GenericGradient& g, const char* name, double moment, double effective)
{
    init_dephase(g, name);
    if (effective > 0 && exceeds(std::fabs(moment) / effective, g.maxGrad)) g.maxGrad = host::gmax;
    calc_dephase(g, 0, moment, "", "");
}

// The two diffusion lobes with their z parts, which also carry half the rephasing
// moment each, given one common duration and ramp.
void designDiffusion(SequenceRun& run, EchoTerms& t)
{
    const double effective = designDiffusionLobe();
    const double M1 = 0.5 * Gz_per.m0 + diff_grad.m0 * dsl;
    const double M2 = 0.5 * Gz_per.m0 - diff_grad.m0 * dsl;
    requireSliceLobesWithinGmax(0.5 * Gz_per.m0, effective);
    designSliceLobe(Gzdiff1, "Gzdiff1", M1, effective);
    designSliceLobe(Gzdiff2, "Gzdiff2", M2, effective);
    nameDiffusionLobeWithoutRamp();
    const double R = calc_sim_gradient(diff_grad, Gzdiff2, Gzdiff1, 0.0, 1);
    // A longer common ramp is sound; a longer effective duration would move the lobes and make
    // the diffusion block longer than the TE terms below count.
    if (!(std::fabs((R - diff_grad.tramp) - effective) <= 1e-9))
        host::abort_message("please increate the diffusing gradient time");
    run.Gzd1 = M1 < 0 ? -Gzdiff1.amp : Gzdiff1.amp;
    run.Gzd2 = M2 < 0 ? -Gzdiff2.amp : Gzdiff2.amp;
    const double P = 0.5 * Gz_acq.duration + ss_grad.rfCenterBack + ror_grad.duration;
    const double Q = host::tDELTA + host::tdelta + 2 * diff_grad.tramp;
    if (P > Q) {
        t.A = P - Q - t.Y;
        t.B = 0;
        run.TEmin = t.TEmin0;
    } else {
        t.A = -t.Y;
        t.B = Q - P;
        run.TEmin = t.TEmin0 + 2 * (Q - P);
    }
    t.base = run.TEmin;
    putResult("Gzd1= ", run.Gzd1);
    putResult("Gzd2= ", run.Gzd2);
}

// TE and its two fillers, then the Tf rule, which moves time between the fillers.
void echoTime(SequenceRun& run, const EchoTerms& t)
{
    if (switchedOn(minte))
        host::te = run.TEmin;
    else if (run.TEmin > host::te)
        host::abort_message("ERROR %s: te is too short, minimum is %fms\n", seqfil(),
                            run.TEmin * 1000);
    const double D = (host::te - t.base) * 0.5;
    run.te_delay1 = t.B + D;
    run.te_delay2 = t.A + D + t.Y;
    const double change = applyTfRule(run.Tf, run.te_delay1, run.te_delay2);
    run.tfLonger = std::max(0.0, change);
    run.unplayed = std::max(0.0, -change);
}

// The index of the dwell entry each echo's rest is taken from: the last one.
std::size_t lastDwellIndex()
{
    const double k = std::trunc(host::np * 0.5 - 1);
    if (!(k >= 0 && k < static_cast<double>(epi_grad.dwell.size())))
        refuse("np (%g) leaves no dwell time for the acquisition", host::np);
    return static_cast<std::size_t>(k);
}

// One echo's waits: each echo lasts its lobe, L = epi_grad.duration / epi_grad.etl, and its
// window of np/2 points at 1/sw is centred on the lobe (k = 0 at the window's middle).
//   - Without ramp samples the window starts at epi_grad.skip, the lobe's middle less half the
//     window, and the closing wait is epi_grad.skip - 1/sw - (aqtm - at). With 1/sw off the
//     receiver raster the last dwell entry is 2t, t = 1/sw raised onto the raster, and the
//     closing wait loses 2(t - 1/sw) of it, so that the echo still lasts its lobe.
//   - With ramp samples the ramp sampler's span (2 skip + the dwell table) is the whole lobe,
//     longer than the window: the lead is (L - np/2/sw)/2 - alfa and the closing wait what is
//     left of the lobe. The points are still taken at 1/sw, so such an echo is regridded from
//     the played gradient.
EchoDelays echoDelays()
{
    EchoDelays e;
    const double dwell = 1 / host::sw;
    const double lobe = epi_grad.duration / epi_grad.etl;
    const double window = host::np / 2 * dwell;
    e.rampSampled = epi_grad.npRamp > 0;
    e.lead = e.rampSampled ? (lobe - window) / 2 - host::alfa : epi_grad.skip - host::alfa;
    const double last = epi_grad.dwell[lastDwellIndex()];
    e.dwellRest = last - dwell;
    e.sample = host::aqtm > host::at ? host::aqtm - host::at : 0.0;
    const double played = e.lead + host::alfa + window + e.dwellRest + e.sample;
    // Exactly 0 on the raster: the last entry is then 2 (1/sw) itself.
    e.rasterExcess = e.rampSampled ? 0.0 : last - 2 * dwell;
    e.closing = e.rampSampled ? lobe - played
                              : epi_grad.skip - dwell - (host::aqtm - host::at) - e.rasterExcess;
    e.duration = played + e.closing;
    return e;
}

// The preparation modules, built before the TR check so that every element (the first too)
// counts what they play. Returns the time they play once per transient: the water suppression's
// and the fat saturation's.
double buildPreparation()
{
    get_wsparameters();
    double played = 0;
    if (switchedOn(host::ws)) {
        create_watersuppress();
        played += wsTime;
    }
    if (switchedOn(fsat)) {
        create_fatsat();
        played += fsatTime;
    }
    return played;
}

// TR: each slice counts te + rfCenterFront + Ta/2, the Tf rule's longer slice, the echo loop's
// excess over the train and the spoiler's reserve; the preparation plays once per transient,
// before the segment loop, so each of the nseg passes over the slices counts a 1/nseg share.
// What the slice counts and does not play (the spoiler's reserve, what the Tf rule took out of
// the fillers) its filler plays, so that the excitations keep the period tr.
void repetitionTime(SequenceRun& run)
{
    run.loopExcess = std::max(0.0, epi_grad.etl * run.echo.duration - epiro_grad.duration);
    double T = host::te + ss_grad.rfCenterFront + 0.5 * run.Ta + run.tfLonger + run.loopExcess;
    if (spoilerWanted()) {
        T += 2 * host::tspoil;
        run.unplayed += 2 * host::tspoil;
    }
    trmin = T * host::ns + run.preparation / nseg;
    if (switchedOn(mintr))
        host::tr = trmin;
    else if (trmin > host::tr)
        host::abort_message("%s: Requested tr too short.  Min tr = %.2f ms\n", seqfil(),
                            std::ceil(trmin * 100000) / 100);
}

// Below zero beyond rounding.
void requireNotNegative(const char* what, double delay)
{
    if (delay < -kWaitRounding) refuse("%s would be a negative delay (%g s)", what, delay);
}

}  // namespace

double applyTfRule(double Tf, double& te_delay1, double& te_delay2)
{
    if (Tf > 0 && te_delay2 > Tf) {
        te_delay2 -= Tf;
        return -Tf;
    }
    if (Tf >= te_delay2) {
        // te_delay1 grows by Tf - te_delay2 while te_delay2, played in two halves, goes.
        const double change = Tf - 2 * te_delay2;
        te_delay1 += Tf - te_delay2;
        te_delay2 = 0;
        return change;
    }
    return 0;
}

void timeSequence(SequenceRun& run)
{
    if (spoilerWanted()) {
        init_generic(spoil_grad, "spoil", host::gspoil, host::tspoil);
        nameRampsBeyondDuration(
            spoil_grad, {nullptr, "the spoiler", "gspoil", host::gspoil, "tspoil", host::tspoil});
        calc_generic(spoil_grad, 1, "", "");
    }
    EchoTerms t;
    t.TEmin0 =
        2 * (Gy_enc.duration + ss_grad.rfCenterBack + 0.5 * Gz_acq.duration + ror_grad.duration);
    t.Y = ss_grad.rfCenterBack + 0.5 * Gz_acq.duration + ror_grad.duration - Gz_per.duration;
    run.diffusion = switchedOn(diff);
    if (run.diffusion) {
        designDiffusion(run, t);
    } else {
        run.Gzd1 = run.Gzd2 = 0;
        // A rephaser longer than the echo's first half (Y < 0) needs -2 Y more: below that
        // te_delay2 would be negative and the chirps would refocus later than te.
        run.TEmin = t.Y < 0 ? t.TEmin0 - 2 * t.Y : t.TEmin0;
        t.base = t.TEmin0;
    }
    echoTime(run, t);
    run.echo = echoDelays();
    run.preparation = buildPreparation();
    repetitionTime(run);
}

void requireDelays(const SequenceRun& run)
{
    requireNotNegative("te_delay1", run.te_delay1);
    requireNotNegative("te_delay2", run.te_delay2);
    if (run.diffusion) requireNotNegative("tDELTA-tdelta", host::tDELTA - host::tdelta);
    const EchoDelays& e = run.echo;
    requireNotNegative(e.rampSampled ? "the lead (epi_grad.duration/epi_grad.etl-np/2/sw)/2-alfa"
                                     : "epi_grad.skip-alfa",
                       e.lead);
    requireNotNegative("the dwell delay epi_grad.dwell[np/2-1]-1/sw", e.dwellRest);
    requireNotNegative(
        e.rampSampled ? "the closing delay (epi_grad.duration/epi_grad.etl-np/2/sw)/2-"
                        "(epi_grad.dwell[(int)(np/2-1)]-1/sw+aqtm-at)"
        : e.rasterExcess != 0
            ? "the closing delay epi_grad.skip-1/sw-(aqtm-at)-(epi_grad.dwell[(int)(np/2-1)]-2/sw)"
            : "the closing delay epi_grad.skip-1/sw-(aqtm-at)",
        e.closing);
}

}  // namespace orv
