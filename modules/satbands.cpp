// Saturation bands: the builder and the issuer.
#include "modules/satbands.h"

#include <algorithm>

#include "base/params.h"
#include "base/statements.h"
#include "host/host.h"
#include "modules/block_support.h"
#include "modules/blocks.h"
#include "modules/dutycycle.h"
#include "modules/globals.h"
#include "modules/oblique.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

constinit SatBandsState satBandsState;

namespace {

// Reads the five band arrays; the count of "satthk" is the number of bands.
int readBandArrays()
{
    const int n = host::S_getarray("satthk", satthk, sizeof satthk);
    // The frame refuses more bands before the module is reached; the arrays hold no more.
    if (n > kMaxBands)
        host::abort_message("Number of satbands [%d] exceeds maximum allowed number [%d].\n", n,
                            kMaxBands);
    const int counts[] = {host::S_getarray("satpos", satpos, sizeof satpos),
                          host::S_getarray("spsi", satpsi, sizeof satpsi),
                          host::S_getarray("sphi", satphi, sizeof satphi),
                          host::S_getarray("stheta", sattheta, sizeof sattheta)};
    nsat = n;
    for (int count : counts) {
        if (count == n) continue;
        // The message names no array: the warning before it says which sizes differ.
        host::warn_message(
            "create_satbands: each band array must hold as many values as satthk, one per band: "
            "satthk %d, satpos %d, spsi %d, sphi %d, stheta %d",
            n, counts[0], counts[1], counts[2], counts[3]);
        host::abort_message(
            "ERROR create_satbands: Mismatch in array size of satband parameters.\n");
    }
    return n;
}

}  // namespace

void create_satbands()
{
    if (!switchedOn(sat)) return;
    // Claimed where the blocks keep too: a kept element refuses as the one that computed would.
    const Designing designing({&kSatBands});
    if (!blocksComputeThisElement()) return;
    flipsat = host::getval("flipsat");
    const int n = readBandArrays();
    const double thinnest = n <= 1 ? satthk[0] : *std::min_element(satthk, satthk + n);

    init_slice(sat_grad, "gsat", thinnest);
    init_generic(satcrush_grad, "satcrush", gcrushsat, tcrushsat);
    shape_rf(sat_rf, "psat", host::satpat.c_str(), host::psat, flipsat, host::rof1, host::rof2);
    calc_rf(sat_rf, "satpwr", "satpwrf");
    calc_slice(sat_grad, sat_rf, 1, "");
    nameRampsBeyondDuration(satcrush_grad, {"create_satbands", "the crusher", "gcrushsat",
                                            gcrushsat, "tcrushsat", tcrushsat});
    calc_generic(satcrush_grad, 1, "", "");

    // The thinnest band gets the designed amplitude, a band twice as thick half of it.
    for (int i = 0; i < nsat; ++i) satamp[i] = thinnest * sat_grad.amp / satthk[i];
    // The crusher plays on all three axes of the imaging frame, after each band's rotation back:
    // held here first, naming its parameter, before the count of the issuer holds its statement.
    const double crush = satcrush_grad.amp;
    requireCrusherWithinPhysicalAxes("create_satbands", satcrush_grad, "gcrushsat", "", crush,
                                     crush, crush);
    // What satbands() plays: its pad, then per band the pulse with its gates between the band
    // gradient's ramps, and the crusher.
    satTime = playedTime("satbands", satbands);

    if (!switchedOn(checkduty)) return;
    // The band's slice select counts on the third axis of the band's own frame; the crusher on
    // all three axes of the main frame, as the issuer plays them.
    for (int i = 0; i < nsat; ++i) {
        dutyCycleWithEulerAngles(nullptr, nullptr, &sat_grad, 1.0, 1.0, satamp[i] / sat_grad.amp,
                                 sattheta[i], satpsi[i], satphi[i], host::gmax, msCurrents);
        dutyCycle(&satcrush_grad, &satcrush_grad, &satcrush_grad, 1.0, 1.0, 1.0, host::gmax,
                  msCurrents);
    }
}

void satbands()
{
    if (!switchedOn(sat)) return;
    const int bands = std::clamp(nsat, 0, kMaxBands);
    double freqlist[kMaxBands] = {};
    gen_offsetglist(satpos, satamp, 0.0, freqlist, bands, 'i', host::OBSch);
    const int list =
        gen_shapelist_init(sat_rf.pulseName.c_str(), sat_grad.rfDuration, freqlist, bands,
                           1 - sat_grad.rfFraction, 'i', host::OBSch, sat_grad.rfFraction,
                           {"sat_rf.pulseName", "sat_grad.rfDuration", "freqlist", "nsat",
                            "sat_grad.rfFraction", "'i'"});
    genPower(sat_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 sat_rf.powerCoarse %.10f \n");
    genPowerF(sat_rf.powerFine, host::OBSch, "61 obspwrf  1 0 1 sat_rf.powerFine %.10f \n");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");

    const char* band = sat_grad.name.c_str();
    const char* crusher = satcrush_grad.name.c_str();
    const double crush = satcrush_grad.amp;
    for (int i = 0; i < bands; ++i) {
        rotateInEveryBuild(satpsi[i], satphi[i], sattheta[i]);
        // The ramps and the pulse play while the band's gradient runs.
        phase_encode3_oblshapedgradient(
            band, band, band, sat_grad.duration, 0.0, 0.0, satamp[i], 0.0, 0.0, 0.0, 0, 0, 0, 0.0,
            0.0, 0.0, 1, 0, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f 0 "
            "%.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f 0 "
            "%.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d sat_grad.duration %.10f "
            "satamp[i] %.10f theta %.10f \n");
        delay(sat_grad.tramp, "10 delay  1 0 1 sat_grad.tramp %.10f \n");
        gen_shapedpulselist(
            list, sat_grad.rfDuration, host::oph, host::rof1, host::rof2, 'i', i, host::OBSch,
            {"shapelist1", "sat_grad.rfDuration", "oph", "rof1", "rof2", "'i'", "i"});
        delay(sat_grad.tramp, "10 delay  1 0 1 sat_grad.tramp %.10f \n");
        set_rotation_matrix(host::psi, host::phi, host::theta);
        phase_encode3_oblshapedgradient(
            crusher, crusher, crusher, satcrush_grad.duration, crush, crush, crush, 0.0, 0.0, 0.0,
            0, 0, 0, 0.0, 0.0, 0.0, 1, 1, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 satcrush_grad.duration %.10f "
            "satcrush_grad.amp %.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 satcrush_grad.duration %.10f "
            "satcrush_grad.amp %.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d satcrush_grad.duration %.10f "
            "satcrush_grad.amp %.10f theta %.10f \n");
    }
}

void resetSatBandsState()
{
    satBandsState = {};
}

}  // namespace orv
