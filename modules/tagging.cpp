// RF tagging: the builder and the issuer.
#include "modules/tagging.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "base/error.h"
#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "base/writeback.h"
#include "engine/calc_generic.h"
#include "engine/dump.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/dutycycle.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "modules/prep_support.h"
#include "rf/power.h"

namespace orv {

constinit TaggingState taggingState;

namespace {

constexpr std::int32_t kFullScale = 4095;

// The nominal sub-pulse period p (s), half a train h (s) and the sub-pulses on each side of the
// centre k.
struct Train {
    double period;
    double half;
    std::int32_t k;
};

// Sub-pulse period and count: k is h / p truncated (2 dtag / wtag in exact arithmetic); the
// table holds the 2k + 1 sub-pulses only while that quotient stays below 512.
Train designTrain(double gamma)
{
    if (!(wtag > 0) || !(dtag > 0) || !(ptag > 0))
        refuse(
            "the tag width wtag (%s cm), separation dtag (%s cm) and train length ptag (%s s) must "
            "be above 0",
            asGiven(wtag).c_str(), asGiven(dtag).c_str(), asGiven(ptag).c_str());
    const double b = 1 / (gamma * 0.25 * ptag * wtag);
    const double p = 1 / (gamma * b * dtag);
    const double h = 0.5 * ptag;
    const double quotient = h / p;
    if (!(quotient < kMaxTagPulses / 2))
        refuse(
            "2*dtag/wtag (%g) asks for more sub-pulses than the %d of the amplitude table: "
            "decrease dtag or increase wtag",
            quotient, kMaxTagPulses - 1);
    return {p, h, truncToInt32(quotient)};
}

// The sinc weights on the 4095 scale (the centre exactly 4095); returns their sum.
std::int32_t sincTable(const Train& t)
{
    std::int32_t sum = 0;
    for (std::int32_t i = 0; i < ntag; ++i) {
        if (i == t.k) {
            rfamp[i] = kFullScale;
        } else {
            const double x = 2 * std::numbers::pi * (i - t.k) * t.period / t.half;
            rfamp[i] = truncToInt32(kFullScale * std::sin(x) / x);
        }
        sum += rfamp[i];
    }
    return sum;
}

// The sub-pulse: a hard pulse of width pw and the whole flip, powers from the calibration (or
// from "tagpwr" and "tagpwrf", as orvpower says).
void setUpPulse()
{
    tag_rf.flip = fliptag;
    tag_rf.rfDuration = host::pw;
    tag_rf.pulseName = tagpat;
    tag_rf.coarseParamName = "tagpwr";
    tag_rf.fineParamName = "tagpwrf";
    calcPower(tag_rf, rfcoil.c_str());
    if (orvdisplay != 0) {
        outputf("------------------------ RF TAGGGING -----------------------\n");
        displayRf(tag_rf);
        outputf("------------------------ END RF TAGGGING -----------------------\n");
    }
    if (tag_rf.error != 0)
        host::abort_message(
            "Gradient library RF error --> see text window for more information. \n");
}

// Splits the hard pulse's fine power over the sub-pulses by their weights (signs kept); each
// share must lie on the transmitter's scale.
void splitFinePower(std::int32_t sum)
{
    const double f = tag_rf.powerFine / sum;
    for (std::int32_t i = 0; i < ntag; ++i) rfamp[i] = truncToInt32(rfamp[i] * f);
    for (std::int32_t i = 0; i < ntag; ++i)
        if (std::abs(rfamp[i]) > kFullScale)
            refuse(
                "sub-pulse %d needs the fine power %d, beyond 4095: the sinc weights sum to %d, "
                "below the fine power %g of the whole flip; increase 2*dtag/wtag or lower fliptag",
                i, rfamp[i], sum, tag_rf.powerFine);
}

// The largest moment (G/cm s) a lobe of duration `gap` can carry within gmax and the slew limit.
double largestMoment(double gap)
{
    const double slew = systemSlewRate();
    if (!(slew * gap / 2 > host::gmax)) return slew * gap * gap / 4;
    return host::gmax * (gap - host::gmax / slew);
}

// The tag lobe fills the gap between two sub-pulses: one turn of phase across dtag.
void designTagGradient(double gap, double moment)
{
    if (nearlyZero(gap) || exceeds(std::fabs(moment), largestMoment(gap)))
        host::abort_message("Tagging gradient to short, decrease spatial tag separation\n");
    // The frame builds the record on the first element only; a record computed before holds
    // that calculation's outputs (among them its file name), so it is built afresh here.
    initGeneric(tag_grad);
    tag_grad.calcFlag = AMPLITUDE_FROM_MOMENT_DURATION;
    tag_grad.m0 = moment;
    tag_grad.duration = gap;
    calcGeneric(tag_grad);
    if (tag_grad.amp > host::gmax)
        host::abort_message(
            "Tag gradient too large (%.2f, max is %.2f), reduce pw, decrease dtag or increase "
            "wtag",
            tag_grad.amp, host::gmax);
    if (orvdisplay != 0) displayGeneric(tag_grad);
    if (tag_grad.error != 0)
        host::abort_message(
            "Gradient library error tagging gradient --> see text window for more information. "
            "\n");
}

void designCrusher()
{
    initGeneric(tagcrush_grad);
    tagcrush_grad.amp = gcrushtag;
    tagcrush_grad.duration = tcrushtag;
    calcGeneric(tagcrush_grad);
    if (orvdisplay != 0) displayGeneric(tagcrush_grad);
    if (tagcrush_grad.error != 0)
        host::abort_message(
            "Gradient library error tagcrush_grad--> see text window for more information. \n");
}

// The computed powers go back unless they were the parameters' own; the crusher always.
void writeBack()
{
    if (orvpower == 0) {
        putvalue("tagpwr", tag_rf.powerCoarse);
        putvalue("tagpwrf", tag_rf.powerFine);
    }
    putvalue("tcrushtag", tagcrush_grad.duration);
    putvalue("gcrushtag", tagcrush_grad.amp);
}

// The duty-cycle sums mirror the gradient statements of tag_sinc one for one.
void addDutyCycle()
{
    for (int axis = 0; axis < 2; ++axis) {
        if ((tagdir & (1 << axis)) == 0) continue;
        const GradientHead* x = axis == 0 ? &tag_grad : nullptr;
        const GradientHead* y = axis == 1 ? &tag_grad : nullptr;
        for (std::int32_t i = 0; i < ntag; ++i)
            dutyCycle(x, y, nullptr, 1.0, 1.0, 1.0, host::gmax, msCurrents);
    }
    dutyCycle(&tagcrush_grad, &tagcrush_grad, nullptr, 1.0, 1.0, 1.0, host::gmax, msCurrents);
}

}  // namespace

void create_tag()
{
    tagtime = 0;
    if (!switchedOn(tag)) return;
    const double gamma = host::nuc_gamma();
    const Train train = designTrain(gamma);
    ntag = 2 * train.k + 1;
    const std::int32_t sum = sincTable(train);
    setUpPulse();
    splitFinePower(sum);

    const double gap = granularity(train.period - host::pw - host::rof1 - host::rof2, kGradRaster);
    if (below(gap, 0.0))
        host::abort_message("pulse width too large, decrease spatial tag separation \n");
    const double period = host::pw + host::rof1 + host::rof2 + gap;
    const double mean = 1 / (gamma * period * dtag);  // G/cm: one turn across dtag per period
    designTagGradient(gap, mean * period);
    designCrusher();
    // The crusher plays on x and y at once.
    requireCrusherWithinPhysicalAxes("create_tag", tagcrush_grad, "gcrushtag", "",
                                     tagcrush_grad.amp, tagcrush_grad.amp, 0.0);

    // What tag_sinc() plays: per train ntag sub-pulses with their gates, each followed by its
    // lobe (the last one too), then the crusher.
    tagtime = playedTime("tag_sinc", tag_sinc);
    writeBack();
    if (switchedOn(checkduty)) addDutyCycle();
}

namespace {

// One train: the coarse power, then per sub-pulse its fine power, the pulse (phase one, or
// three for a negative weight) and the tag lobe on x or y.
void playTrain(bool onX)
{
    genPower(tag_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 tag_rf.powerCoarse %.10f \n");
    const char* lobe = tag_grad.name.c_str();
    const double amp = tag_grad.amp;
    const std::int32_t count = std::clamp(ntag, 0, kMaxTagPulses);
    for (std::int32_t i = 0; i < count; ++i) {
        if (rfamp[i] >= 0) {
            genPowerF(rfamp[i], host::OBSch, "61 obspwrf  1 0 1 rfamp[i] %.10f \n");
            genRFPulseExactGates(host::pw, host::one, host::rof1, host::rof2, host::OBSch,
                                 "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 one %d pw %.10f \n");
        } else {
            genPowerF(-rfamp[i], host::OBSch, "61 obspwrf  1 0 1 -rfamp[i] %.10f \n");
            genRFPulseExactGates(host::pw, host::three, host::rof1, host::rof2, host::OBSch,
                                 "48 pulse  1 0 1 1 rof1 %.10f rof2 %.10f  1 three %d pw %.10f \n");
        }
        if (onX)
            phase_encode3_oblshapedgradient(
                lobe, lobe, lobe, tag_grad.duration, amp, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0,
                0.0, 0.0, 1, 1, 0,
                "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                "tag_grad.amp %.10f psi %.10f \n"
                "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f 0 "
                "%.10f phi %.10f \n"
                "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tag_grad.duration %.10f 0 "
                "%.10f theta %.10f \n");
        else
            phase_encode3_oblshapedgradient(
                lobe, lobe, lobe, tag_grad.duration, 0.0, amp, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, 0.0,
                0.0, 0.0, 1, 1, 0,
                "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f 0 "
                "%.10f psi %.10f \n"
                "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tag_grad.duration %.10f "
                "tag_grad.amp %.10f phi %.10f \n"
                "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tag_grad.duration %.10f 0 "
                "%.10f theta %.10f \n");
    }
}

}  // namespace

void tag_sinc()
{
    if (!switchedOn(tag)) return;
    if (tagdir & 1) playTrain(true);
    if (tagdir & 2) playTrain(false);
    const char* crusher = tagcrush_grad.name.c_str();
    const double amp = tagcrush_grad.amp;
    phase_encode3_oblshapedgradient(
        crusher, crusher, crusher, tagcrush_grad.duration, amp, amp, 0.0, 0.0, 0.0, 0.0, 0, 0, 0,
        0.0, 0.0, 0.0, 1, 1, 0,
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 tagcrush_grad.duration %.10f "
        "tagcrush_grad.amp %.10f psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 tagcrush_grad.duration %.10f "
        "tagcrush_grad.amp %.10f phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d tagcrush_grad.duration %.10f 0 "
        "%.10f theta %.10f \n");
}

void resetTaggingState()
{
    taggingState = {};
}

}  // namespace orv
