// Inversion recovery: the builder, the timing of the interleaved inversions and the statements.
#include "modules/invrec.h"

#include <cmath>

#include "base/error.h"
#include "base/nsblock.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "base/text.h"
#include "base/writeback.h"
#include "engine/raster.h"
#include "host/host.h"
#include "modules/blocks.h"
#include "modules/globals.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

// Process-wide state of the inversion recovery module, zero at process start;
// resetInversionRecoveryState puts it back to that value.
constinit InversionRecoveryState inversionRecoveryState;

namespace {

// The 4 us pad before every inversion.
constexpr double kPad = 4e-6;

// Every entry point below returns at once, doing nothing, while this is false.
bool moduleOn()
{
    return switchedOn(host::ir);
}

bool crusherOn()
{
    // The crusher is designed, timed and played only while tcrushir is above 0; its duration then
    // adds to both irgradTime and timin.
    return tcrushir > 0;
}

// The slice count and the block size divide the TR: both must be at least one slice.
void requireSlices(std::int32_t blockSize)
{
    requireSlicePositions("calc_minirTime");
    // Written as !(ns > 0), so a NaN slice count is refused as well. calc_minirTime later divides
    // by both ns and the block size.
    if (!(host::ns > 0))
        refuse("the number of slices ns (%s) must be above 0", asGiven(host::ns).c_str());
    if (blockSize <= 0)
        refuse(
            "the inversion block (%d slices: nsblock, or ns without blocked slices) must hold at "
            "least one slice",
            blockSize);
}

// All NB inversions of a block fit into TI, one inversion cycle apart.
void interleaveWholeBlock(std::int32_t nb, double f, double e)
{
    // ti1_delay fills the rest of one inversion cycle after the slice gradient, the crusher and
    // the pad. ti2_delay gives TI what the other nb - 1 cycles leave. For example, with ti 0.5 s,
    // timin 0.01 s, irmincycle 0.02 s and nb 5, ti2_delay is 0.5 - 0.08 - 0.01 + 4e-6 = 0.410004
    // s.
    ti1_delay = irmincycle - irgradTime - kPad;
    ti3_delay = f > e ? f - e : 0;
    ti2_delay = host::ti - (nb - 1) * irmincycle - timin + kPad;
}

// NI inversions (the cycle set by the rest of TR per slice) share what TI leaves over them.
void interleaveSome(std::int32_t ni)
{
    // q spreads the slack evenly. With ti - timin 0.1 s, irmincycle 0.03 s and ni 4, q is (0.1 -
    // 0.09) / 4 = 0.0025 s, added to each delay.
    const double q = ((host::ti - timin) - (ni - 1) * irmincycle) / ni;
    ti1_delay = irmincycle - irgradTime + q;
    ti3_delay = irgradTime + 8e-6 + q;
    ti2_delay = q + kPad;
}

// Chooses the interleaving; returns NI.
std::int32_t chooseInterleaving(std::int32_t nb, double f, double e)
{
    // When not sequential, the whole block is interleaved if TI can hold nb - 1 cycles beyond
    // timin. Otherwise the cycle becomes one inversion plus the rest of TR per slice.
    if (irsequential == 0 && host::ti >= timin + (nb - 1) * irmincycle) {
        interleaveWholeBlock(nb, f, e);
        return nb;
    }
    irmincycle = e + irgradTime + 8e-6;
    // With ti - timin 0.1 s and irmincycle 0.03 s, (0.1 / 0.03) becomes 3, so ni is 4. Sequential
    // mode always gives 1.
    const std::int32_t ni =
        irsequential != 0 ? 1 : truncToInt32((host::ti - timin) / irmincycle) + 1;
    interleaveSome(ni);
    return ni;
}

// Searches the interleave count for a block share h of TR; returns NI.
std::int32_t searchInterleaving(std::int32_t ni0, std::int32_t nb, double h)
{
    std::int32_t ni = ni0;
    std::int32_t tested = 0;
    // Tries counts from 2 up to ni0 - 1 and takes the first for which the block share exceeds the
    // shortened cycle times nb + n - 1. If none passes, ni stays ni0.
    for (std::int32_t n = 2; n < ni0; ++n) {
        tested = n;
        if (h > (irmincycle / n) * (nb + n - 1)) {
            ni = n;
            break;
        }
    }
    // irmincycle is divided by the count at which the search stopped. When ni0 is 2 or less
    // nothing is tested and irmincycle is kept.
    if (tested != 0) irmincycle = irmincycle / tested;
    return ni;
}

// The retuned delays of NI interleaved inversions in a block of NB.
void retuneDelays(double e, double h, std::int32_t nb, std::int32_t ni)
{
    // tune_irTime calls this only for at least two inversions, so l is at least 1 and the division
    // by l is defined.
    const std::int32_t l = ni - 1;
    double o = (host::ti - timin) / l;
    // When the block share h cannot hold the even spacing, o is taken from h instead. Any delay
    // this drives below zero is caught by requireDelays.
    if (h < (nb + l - 1) * o + irgradTime + e)
        o = (timin + h - irgradTime - e - host::ti) / (nb - 1) - kPad;
    ti1_delay = o - irgradTime - kPad;
    // A block played in a single loop ends with ti2_delay. Otherwise ti4_delay pads each later
    // lone inversion (played when vnir is 1) to the spacing o.
    if (nb == ni) {
        ti2_delay = host::ti - l * o - timin;
    } else {
        ti2_delay = (host::ti - timin) - l * o;
        ti4_delay = o - e - irgradTime - ti2_delay;
    }
    ti3_delay = o - e;
}

// A retuned design the TR cannot hold has a negative delay: it ends the run, naming it.
void requireDelays()
{
    // Copies the four delays as they stand when called, so it must run after the retuning.
    const struct {
        const char* name;
        double value;
    } delays[] = {{"ti1_delay", ti1_delay},
                  {"ti2_delay", ti2_delay},
                  {"ti3_delay", ti3_delay},
                  {"ti4_delay", ti4_delay}};
    for (const auto& d : delays)
        if (below(d.value, 0.0))
            refuse(
                "the retuned delay %s is %g s, below 0: TR and TI leave no room for %d "
                "interleaved inversions",
                d.name, d.value, nirinterleave);
}

}  // namespace

void create_inversion_recovery()
{
    if (!moduleOn()) return;
    // While this guard lives, the designs below are claimed by inversion recovery, since ir_rf and
    // ssi_grad are also designed by the ASL label.
    const Designing designing({&kInversionRecovery});
    // The pulse is shaped and calculated first because calc_slice sizes the slice select from
    // ir_rf.
    shape_rf(ir_rf, "pi", host::pipat.c_str(), host::pi, flipir, host::rof1, host::rof2);
    calc_rf(ir_rf, "tpwri", "tpwrif");
    // A thkirfact of 0 is taken as 1, so the inverted slab is thk thick.
    if (thkirfact == 0) thkirfact = 1.0;
    init_slice(ssi_grad, "ssi", thkirfact * host::thk);
    calc_slice(ssi_grad, ir_rf, 1, "");
    putarray("gssir", &ssi_grad.ssamp, 1);
    // irgradTime is one inversion's gradient time: the slice select plus, when on, the crusher.
    irgradTime = ssi_grad.duration;
    if (crusherOn()) {
        init_generic(ircrush_grad, "ircrush", gcrushir, tcrushir);
        nameRampsBeyondDuration(ircrush_grad, {"create_inversion_recovery", "the crusher",
                                               "gcrushir", gcrushir, "tcrushir", tcrushir});
        calc_generic(ircrush_grad, 1, "", "");
        irgradTime = irgradTime + ircrush_grad.duration;
    }
}

void calc_minirTime(double a, double b)
{
    if (!moduleOn()) return;
    check_nsblock();
    // The block is nsblock slices when blockslices is set, and otherwise all ns slices. nsirblock
    // may still drop to 1 below.
    const std::int32_t nb = blockslices != 0 ? nsblock : truncToInt32(host::ns);
    nsirblock = nb;
    requireSlices(nb);

    // timin is the shortest TI: a, plus the slice select after the pulse centre, plus the pad,
    // plus the crusher when on.
    timin = a + ssi_grad.rfCenterBack + kPad;
    if (crusherOn()) timin += ircrush_grad.duration;
    if (switchedOn(minti)) {
        host::ti = timin;
        const double written = timin + 1.25e-8;
        putarray("ti", &written, 1);
    }
    if (timin > host::ti)
        host::abort_message("TI too short.  Minimum TI = %.2fms\n", timin * 1000 + 0.005);

    const double f = irgradTime + kPad;  // one inversion with its pad
    const double e = b / host::ns;       // the rest of TR per slice
    // The cycle is whichever is longer: one inversion with its pad, or the rest of TR per slice.
    irmincycle = std::fmax(f, e);
    const std::int32_t ni = chooseInterleaving(nb, f, e);
    nirinterleave = ni;
    ti4_delay = 0;
    // irTime is the per-block time multiplied by ns / nb blocks. For example, ns 10, nb 5 and ni 5
    // give 2 * ((ti2_delay + f) + 4 * (ti1_delay + f) + 4 * ti3_delay).
    irTime = (host::ns / nb) *
             ((nb + 1 - ni) * (ti2_delay + f) + (ni - 1) * (ti1_delay + f) + (ni - 1) * ti3_delay);
    // With one inversion per loop, virblock becomes 1 at run time, so every slice starts a block
    // and gets its own inversion.
    if (ni == 1) nsirblock = 1;
}

double calc_irTime(double a, double b, char minimumTr, double tr, std::int32_t* tuned)
{
    if (!moduleOn()) return 0;
    calc_minirTime(a, b);
    // A minimum TR, or a design already tuned, keeps the delays from calc_minirTime. The TR check
    // and the retuning are then skipped.
    if (minimumTr == 'y' || (tuned && *tuned != 0)) {
        init_vinvrec();
        return irTime;
    }
    const double withModule = irTime + b;
    // A tolerance of 1e-9 s keeps rounding from refusing a TR equal to the minimum.
    if (withModule > tr && std::fabs(tr - withModule) > 1e-9)
        host::abort_message("TR too short.  Minimum TR = %.2fms\n", withModule * 1000 + 0.005);
    const double tuned_tr = tune_irTime(a, withModule, tr, tuned);
    init_vinvrec();
    // The tuned total, less b, is the inversion recovery share of TR that is returned.
    return tuned_tr - b;
}

double tune_irTime(double a, double b, double c, std::int32_t* tuned)
{
    // b is the TR with the module and c the requested TR. Once *tuned is set, later calls return b
    // unchanged.
    if (!moduleOn() || (tuned && *tuned != 0)) return b;
    const std::int32_t ni0 = nirinterleave;
    const double e = (b - irTime) / host::ns;
    const std::int32_t nb = nsirblock;
    bool sequential = ni0 <= 1;
    double h = 0;
    if (!sequential) {
        irmincycle = host::ti + ssi_grad.rfCenterFront + e - a;
        // For example, c 3 s, nb 5 and ns 10 give h = 1.5 s.
        h = c * nb / host::ns;  // the share of TR for one block
        sequential = h > irmincycle * nb;
    }
    if (sequential) {
        nirinterleave = 1;
        // Sequential mode plays one inversion per slice. Only ti2_delay is reset; the other delays
        // keep their earlier values.
        ti2_delay = host::ti - timin;
    } else {
        const std::int32_t ni = searchInterleaving(ni0, nb, h);
        nirinterleave = ni;
        retuneDelays(e, h, nb, ni);
        // Marks the design as retuned, so calc_irTime and this function leave it alone on later
        // calls.
        if (tuned) *tuned = 1;
    }
    requireDelays();
    const double f = irgradTime + kPad;
    const std::int32_t ni = nirinterleave;
    irTime = (host::ns / nb) * ((nb - ni) * (ti4_delay + f + ti2_delay) +
                                (ni - 1) * (ti1_delay + f) + f + ti2_delay + (ni - 1) * ti3_delay);
    // Adds back the rest of TR for all ns slices, giving the tuned total TR.
    return irTime + host::ns * e;
}

void init_vinvrec()
{
    // Sets the run-time counters and limits from the figures just calculated. calc_irTime
    // therefore calls this only after the delays are final.
    assign(host::zero, host::vslice_ctr, "70 assign 52 2 0 zero %d vslice_ctr %d \n");
    F_initval(host::ns, host::vslices, "74 F_initval  0 1 1 vslices %d (double)ns %.10f \n");
    F_initval(nsirblock, host::virblock,
              "74 F_initval  0 1 1 virblock %d (double)nsirblock %.10f \n");
    F_initval(nirinterleave, host::vnirpulses,
              "74 F_initval  0 1 1 vnirpulses %d (double)nirinterleave %.10f \n");
}

namespace {

// One inversion of the loop: powers, pad, the lone inversion's extra delay, the slice select
// with the pulse for slice virslice_ctr inside it, and the crusher.
void playInversion(int shapeList, int mode)
{
    genPower(ir_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 ir_rf.powerCoarse %.10f \n");
    genPowerF(ir_rf.powerFine, host::OBSch, "61 obspwrf  1 0 1 ir_rf.powerFine %.10f \n");
    delay(kPad, "10 delay  1 0 1 4e-6 %.10f \n");
    // vtest is vnir - 1, which is zero only when a single inversion is played. Only such a lone
    // inversion waits ti4_delay.
    sub(host::vnir, host::one, host::vtest, "70 sub 69 3 0 vnir %d one %d vtest %d \n");
    ifzero(host::vtest, "23 ifzero  0 1 0 vtest %d \n");
    delay(ti4_delay, "10 delay  1 0 1 ti4_delay %.10f \n");
    endif(host::vtest, "15 endif  0 1 0 vtest %d \n");
    const char* slice = ssi_grad.name.c_str();
    // NOWAIT lets the pulse play inside the slice select, after rfDelayFront. The crusher's WAIT
    // makes it finish before the next event.
    phase_encode3_oblshapedgradient(
        slice, slice, slice, ssi_grad.duration, 0.0, 0.0, ssi_grad.amp, 0.0, 0.0, 0.0, 0, 0, 0, 0.0,
        0.0, 0.0, 1, 0, 0,
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ssi_grad.duration %.10f 0 %.10f "
        "psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ssi_grad.duration %.10f 0 %.10f "
        "phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d ssi_grad.duration %.10f "
        "ssi_grad.amp %.10f theta %.10f \n");
    delay(ssi_grad.rfDelayFront, "10 delay  1 0 1 ssi_grad.rfDelayFront %.10f \n");
    // The list is indexed by virslice_ctr, so each inversion takes the next slice's offset.
    gen_shapedpulselist(
        shapeList, ssi_grad.rfDuration, host::oph, host::rof1, host::rof2, mode, host::virslice_ctr,
        host::OBSch,
        {"shapeIR", "ssi_grad.rfDuration", "oph", "rof1", "rof2", "seqcon[1]", "virslice_ctr"});
    delay(ssi_grad.rfDelayBack, "10 delay  1 0 1 ssi_grad.rfDelayBack %.10f \n");
    if (!crusherOn()) return;
    const char* crusher = ircrush_grad.name.c_str();
    phase_encode3_oblshapedgradient(
        crusher, crusher, crusher, ircrush_grad.duration, 0.0, 0.0, ircrush_grad.amp, 0.0, 0.0, 0.0,
        0, 0, 0, 0.0, 0.0, 0.0, 1, 1, 0,
        "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 ircrush_grad.duration %.10f 0 "
        "%.10f psi %.10f \n"
        "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 ircrush_grad.duration %.10f 0 "
        "%.10f phi %.10f \n"
        "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d ircrush_grad.duration %.10f "
        "ircrush_grad.amp %.10f theta %.10f \n");
}

// The loop of vnir inversions while the block still has some to play, then whether it has.
void playInversions(int shapeList, int mode)
{
    loop(host::vnir, host::vnir_ctr, "81 loop  1 2 0 vnir %d vnir_ctr %d \n");
    playInversion(shapeList, mode);
    // The last inversion of the loop is followed by ti2_delay, the others by ti1_delay.
    sub(host::vnir, host::vnir_ctr, host::vtest, "70 sub 69 3 0 vnir %d vnir_ctr %d vtest %d \n");
    sub(host::vtest, host::one, host::vtest, "70 sub 69 3 0 vtest %d one %d vtest %d \n");
    ifzero(host::vtest, "23 ifzero  0 1 0 vtest %d \n");
    delay(ti2_delay, "10 delay  1 0 1 ti2_delay %.10f \n");
    elsenz(host::vtest, "13 elsenz  0 1 0 vtest %d \n");
    delay(ti1_delay, "10 delay  1 0 1 ti1_delay %.10f \n");
    endif(host::vtest, "15 endif  0 1 0 vtest %d \n");
    // Counts the slices inverted so far; inversion_recovery resets this count with every TR.
    add(host::virslice_ctr, host::one, host::virslice_ctr,
        "70 add 51 3 0 virslice_ctr %d one %d virslice_ctr %d \n");
    endloop(host::vnir_ctr, "16 endloop  1 1 0 vnir_ctr %d \n");
    // The block's inversions are all played, or one per slice follows from now on.
    modn(host::virslice_ctr, host::virblock, host::vtest,
         "70 modn 65 3 0 virslice_ctr %d virblock %d vtest %d \n");
    ifzero(host::vtest, "23 ifzero  0 1 0 vtest %d \n");
    assign(host::one, host::vir, "70 assign 52 2 0 one %d vir %d \n");
    elsenz(host::vtest, "13 elsenz  0 1 0 vtest %d \n");
    assign(host::one, host::vnir, "70 assign 52 2 0 one %d vnir %d \n");
    endif(host::vtest, "15 endif  0 1 0 vtest %d \n");
}

}  // namespace

// Runs once per slice. The loop that plays the inversions runs only at the start of a block, or
// while vnir is 1; the other slices wait ti3_delay instead.
void inversion_recovery()
{
    if (!moduleOn()) return;
    requireSlicePositions(__func__);
    const int mode = sliceListMode(__func__);
    double list[host::maxSlices] = {};
    // Each slice's frequency offset comes from its position pss and the slice select amplitude.
    // The pulse shape list is built from these offsets.
    gen_offsetlist(host::pss, ssi_grad.ssamp, 0.0, list, host::ns, 'c', host::OBSch);
    const int shapeList = gen_shapelist_init(
        ir_rf.pulseName.c_str(), ssi_grad.rfDuration, list, host::ns, 1.0 - ssi_grad.rfFraction,
        'c', host::OBSch, ssi_grad.rfFraction,
        {"ir_rf.pulseName", "ssi_grad.rfDuration", "freqIR", "ns", "ssi_grad.rfFraction", "'c'"});
    // At the first slice of a block the block's interleaved inversions are to be played.
    modn(host::vslice_ctr, host::virblock, host::vtest,
         "70 modn 65 3 0 vslice_ctr %d virblock %d vtest %d \n");
    ifzero(host::vtest, "23 ifzero  0 1 0 vtest %d \n");
    assign(host::zero, host::vir, "70 assign 52 2 0 zero %d vir %d \n");
    assign(host::vnirpulses, host::vnir, "70 assign 52 2 0 vnirpulses %d vnir %d \n");
    endif(host::vtest, "15 endif  0 1 0 vtest %d \n");
    ifzero(host::vir, "23 ifzero  0 1 0 vir %d \n");
    playInversions(shapeList, mode);
    elsenz(host::vir, "13 elsenz  0 1 0 vir %d \n");
    delay(ti3_delay, "10 delay  1 0 1 ti3_delay %.10f \n");
    endif(host::vir, "15 endif  0 1 0 vir %d \n");
    // The slice counter and the inverted-slice counter start again with every TR.
    incr(host::vslice_ctr, "70 incr 59 1 0 vslice_ctr %d \n");
    // Once ns slices have passed, both counters return to zero for the next TR.
    ifrtEQ(host::vslice_ctr, host::vslices, host::vtest,
           "143 ifrtEQ  0 4 0 EQ 44 vslice_ctr %d vslices %d vtest %d \n");
    assign(host::zero, host::vslice_ctr, "70 assign 52 2 0 zero %d vslice_ctr %d \n");
    assign(host::zero, host::virslice_ctr, "70 assign 52 2 0 zero %d virslice_ctr %d \n");
    endif(host::vtest, "15 endif  0 1 0 vtest %d \n");
}

void resetInversionRecoveryState()
{
    // Puts the module state back to its process-start value.
    inversionRecoveryState = {};
}

}  // namespace orv
