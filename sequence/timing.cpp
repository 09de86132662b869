// The second stage of a run: the optional spoiler and diffusion lobes, the minimum echo time and
// the two TE fillers, and the minimum repetition time; each minimum is taken when asked for and
// otherwise checked against the user's value.
#include <cmath>

#include "base/params.h"
#include "base/state.h"
#include "host/host.h"
#include "modules/block_support.h"
#include "modules/blocks.h"
#include "modules/epi.h"
#include "modules/globals.h"
#include "modules/prep_support.h"
#include "sequence/sequence.h"

namespace orv {

namespace {

const char* seqfil()
{
    return host::seqfil.c_str();
}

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
};

// Step 4.1 and 4.2: the diffusion lobe of amplitude gdiff whose ramp-up and plateau last tdelta.
// The ramp is added once per design of the lobe: later elements reuse the lobe as it was left.
// Returns its effective duration (duration less one ramp), which sets its moment's centre.
double designDiffusionLobe()
{
    init_generic(diff_grad, "diff", host::gdiff, host::tdelta);
    diff_grad.maxGrad = host::gmax;
    trampfixed = 0;
    calc_generic(diff_grad, 0, "", "");
    if (firstElementGate()) diff_grad.duration += diff_grad.tramp;
    calc_generic(diff_grad, 0, "", "");
    return diff_grad.duration - diff_grad.tramp;
}

// Step 4: the two diffusion lobes with their z parts, which also carry half the rephasing
// moment each, given one common duration and ramp.
void designDiffusion(SequenceRun& run, EchoTerms& t)
{
    const double effective = designDiffusionLobe();
    const double M1 = 0.5 * Gz_per.m0 + diff_grad.m0 * dsl;
    const double M2 = 0.5 * Gz_per.m0 - diff_grad.m0 * dsl;
    init_dephase(Gzdiff1, "Gzdiff1");
    calc_dephase(Gzdiff1, 0, M1, "", "");
    init_dephase(Gzdiff2, "Gzdiff2");
    calc_dephase(Gzdiff2, 0, M2, "", "");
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
    putResult("Gzd1= ", run.Gzd1);
    putResult("Gzd2= ", run.Gzd2);
}

// Step 5 and 6: TE and its two fillers, and the Tf rule.
void echoTime(SequenceRun& run, const EchoTerms& t)
{
    if (switchedOn(minte))
        host::te = run.TEmin;
    else if (run.TEmin > host::te)
        host::abort_message("ERROR %s: te is too short, minimum is %fms\n", seqfil(),
                            run.TEmin * 1000);
    const double D = (host::te - run.TEmin) * 0.5;
    run.te_delay1 = t.B + D;
    run.te_delay2 = t.A + D + t.Y;
    if (run.Tf > 0 && run.te_delay2 > run.Tf) {
        run.te_delay2 -= run.Tf;
    } else if (run.Tf >= run.te_delay2) {
        run.te_delay1 += run.Tf - run.te_delay2;
        run.te_delay2 = 0;
    }
}

// Step 7: TR, with the fat-saturation time the builder stored in an earlier run.
void repetitionTime(const SequenceRun& run)
{
    double T = host::te + ss_grad.rfCenterFront + 0.5 * run.Ta;
    if (spoilerWanted()) T += 2 * host::tspoil;
    if (switchedOn(fsat)) T += fsatTime;
    trmin = T * host::ns;
    if (switchedOn(mintr))
        host::tr = trmin;
    else if (trmin > host::tr)
        host::abort_message("%s: Requested tr too short.  Min tr = %.2f ms\n", seqfil(),
                            std::ceil(trmin * 100000) / 100);
}

void requireNotNegative(const char* what, double delay)
{
    if (delay < 0)
        host::abort_message("ERROR %s: %s would be a negative delay (%g s)\n", seqfil(), what,
                            delay);
}

}  // namespace

void timeSequence(SequenceRun& run)
{
    if (spoilerWanted()) {
        init_generic(spoil_grad, "spoil", host::gspoil, host::tspoil);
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
        run.TEmin = t.TEmin0;
    }
    echoTime(run, t);
    repetitionTime(run);
}

void requireDelays(const SequenceRun& run)
{
    requireNotNegative("te_delay2", run.te_delay2);
    if (run.diffusion) requireNotNegative("tDELTA-tdelta", host::tDELTA - host::tdelta);
    requireNotNegative("epi_grad.skip-alfa", epi_grad.skip - host::alfa);
    const double k = std::trunc(host::np * 0.5 - 1);
    if (!(k >= 0 && k < static_cast<double>(epi_grad.dwell.size())))
        host::abort_message("ERROR %s: np (%g) leaves no dwell time for the acquisition\n",
                            seqfil(), host::np);
    const double dwell = epi_grad.dwell[static_cast<std::size_t>(k)];
    requireNotNegative("the dwell delay epi_grad.dwell[np/2-1]-1/sw", dwell - 1 / host::sw);
    requireNotNegative("the closing delay epi_grad.skip-1/sw-(aqtm-at)",
                       epi_grad.skip - 1 / host::sw - (host::aqtm - host::at));
}

}  // namespace orv
