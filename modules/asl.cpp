// Arterial spin labelling: the builder.
#include "modules/asl.h"

#include "base/params.h"
#include "base/statements.h"
#include "host/host.h"
#include "modules/block_support.h"
#include "modules/blocks.h"
#include "modules/globals.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

constinit AslState aslState;

namespace {

// One pulse's lists: the offsets of the slab positions for the slab gradient, and the shape list
// built from them; returns the list number.
int slabLists(const double* positions, double amp, double* freq, const RfPulse& rf,
              const SliceSelectGradient& slab, char mode, const ListTexts<6>& texts)
{
    gen_offsetlist(positions, amp, 0.0, freq, host::ns, mode, host::OBSch);
    return gen_shapelist_init(rf.pulseName.c_str(), slab.rfDuration, freq, host::ns,
                              1.0 - slab.rfFraction, mode, host::OBSch, slab.rfFraction, texts);
}

// The label slab and its crusher, and the optional diffusion lobe.
void designLabel()
{
    shape_rf(ir_rf, "pi", host::pipat.c_str(), host::pi, flipir, host::rof1, host::rof2);
    calc_rf(ir_rf, "tpwri", "tpwrif");
    init_slice(ssi_grad, "aslssi", irthk);
    calc_slice(ssi_grad, ir_rf, 1, "");
    init_generic(aslcrush_grad, "aslcrush", gcrushir, tcrushir);
    nameRampsBeyondDuration(aslcrush_grad, {"create_asl", "the label's crusher", "gcrushir",
                                            gcrushir, "tcrushir", tcrushir});
    calc_generic(aslcrush_grad, 1, "", "");
    if (!switchedOn(diff)) return;
    init_generic(diff_grad, "asldiff", host::gdiff, host::tdelta);
    diff_grad.maxGrad = host::gmax;
    nameRampsBeyondDuration(diff_grad, {"create_asl", "the diffusion lobe", "gdiff", host::gdiff,
                                        "tdelta", host::tdelta});
    calc_generic(diff_grad, 0, "", "");
    // Lengthened by its ramp.
    diff_grad.duration = diff_grad.duration + diff_grad.tramp;
    calc_generic(diff_grad, 1, "", "");
}

// The label positions of the scheme; sets the label amplitude (0 for the control conditions
// that switch the label off).
void placeLabels(double* positions, double b)
{
    const bool control = asltag == -1;
    for (int i = 0; i < host::ns; ++i) {
        switch (asltype) {
        case ASL_STAR: positions[i] = control ? host::pss[i] - b : host::pss[i] + b; break;
        case ASL_PICORE: positions[i] = host::pss[i] + b; break;
        default: positions[i] = host::pss[i]; break;
        }
        if (control && asltype != ASL_STAR) asl_ssiamp = 0;
    }
}

}  // namespace

void create_asl()
{
    if (asltype < ASL_OTHER || asltype > ASL_PICORE)
        host::abort_message("create_asl: Unknown tag type");
    requireSlicePositions(__func__);
    const char mode = sliceListMode(__func__);
    // Every part that is on claims its records before any is designed.
    const Designing designing({&kAslLabel, switchedOn(diff) ? &kAslDiffusion : nullptr,
                               switchedOn(quipss) ? &kQuipssSlab : nullptr});
    designLabel();

    const double edge = host::thk / 20 + irgap;  // cm from the slice centre to its edge plus gap
    double positions[host::maxSlices] = {};
    double freq[host::maxSlices] = {};
    asl_ssiamp = ssi_grad.amp;
    placeLabels(positions, edge + irthk / 20);
    asl_shapeIR = slabLists(positions, asl_ssiamp, freq, ir_rf, ssi_grad, mode,
                            {"ir_rf.pulseName", "ssi_grad.rfDuration", "freqIR", "ns",
                             "ssi_grad.rfFraction", "seqcon[1]"});
    if (!switchedOn(quipss)) return;

    shape_rf(sat_rf, "psat", host::satpat.c_str(), host::psat, flipsat, host::rof1, host::rof2);
    calc_rf(sat_rf, "tpwrsat", "tpwrsatf");
    init_slice(sat_grad, "q2tips", satthk[0]);
    calc_slice(sat_grad, sat_rf, 1, "");
    init_generic(qcrush_grad, "qcrush", qgcrush, qtcrush);
    nameRampsBeyondDuration(
        qcrush_grad, {"create_asl", "the QUIPSS crusher", "qgcrush", qgcrush, "qtcrush", qtcrush});
    calc_generic(qcrush_grad, 1, "", "");
    const double d = edge + satthk[0] / 20;
    for (int i = 0; i < host::ns; ++i)
        positions[i] = asltag == -1 ? host::pss[i] - d : host::pss[i] + d;
    asl_shapeQtag = slabLists(positions, sat_grad.ssamp, freq, sat_rf, sat_grad, mode,
                              {"sat_rf.pulseName", "sat_grad.rfDuration", "freqQ", "ns",
                               "sat_grad.rfFraction", "seqcon[1]"});
    quipssTime = (sat_grad.duration + qcrush_grad.duration) * nquipss;
}

void resetAslState()
{
    aslState = {};
}

}  // namespace orv
