// Outer-volume suppression: the builder and the issuer.
#include "modules/ovs.h"

#include <algorithm>

#include "base/constinit.h"
#include "base/error.h"
#include "base/output.h"
#include "base/params.h"
#include "base/state.h"
#include "base/statements.h"
#include "host/host.h"
#include "modules/blocks.h"
#include "modules/globals.h"
#include "modules/prep_support.h"
#include "rf/power.h"
#include "rf/rffile.h"

namespace orv {

// The module's state, returned to its default by resetOvsState.
ORV_CONSTINIT OvsState ovsState;

namespace {

// The voxel's slice selects, along its first, second and third axis, with the host position of
// the voxel centre along each.
struct VoxelAxis {
    const SliceSelectGradient& slice;
    double position;
};

void requireVoxel()
{
    // Each of the three voxel slice selects needs a positive RF bandwidth and thickness, since
    // placeBands divides by the bandwidth; a NaN fails these tests too.
    const SliceSelectGradient* voxel[3] = {&vox1_grad, &vox2_grad, &vox3_grad};
    bool ready = true;
    for (const SliceSelectGradient* v : voxel) ready = ready && v->rfBandwidth > 0;
    for (const SliceSelectGradient* v : voxel) ready = ready && v->thickness > 0;
    if (!ready) host::abort_message("create_ovs: voxel parameters are not initialized correctly");
}

// The pair of bands of one voxel axis: the inner edges on the voxel's edges (or a quarter of the
// voxel into it with insat), moved outwards by both chemical-shift displacements and ovsgap.
void placeBands(int axis, const VoxelAxis& v)
{
    const double shift = csd_ppm * host::sfrq;  // Hz
    // h is half the voxel plus half the band: a 20 voxel and a 10 band give 15; with insat only a
    // quarter of the voxel counts, giving 7.5.
    const double h = switchedOn(insat) ? 0.5 * (sat_grad.thickness + 0.5 * v.slice.thickness)
                                       : 0.5 * (v.slice.thickness + sat_grad.thickness);
    // Worked: with csd_ppm 0, voxel 20 and band 10, d is 0.1*15 = 1.5, so at position 0 with
    // ovsgap 0.5 the two bands sit at 2.0 and -2.0.
    const double d = 0.1 * (shift * v.slice.thickness / v.slice.rfBandwidth +
                            shift * sat_grad.thickness / sat_grad.rfBandwidth + h);
    // Even entries are the band on the positive side of each axis and odd ones the negative side,
    // the order the fine-power factors and the amplitude table in ovsbands follow.
    satpos[2 * axis] = v.position + d + ovsgap;
    satpos[2 * axis + 1] = v.position - d - ovsgap;
}

}  // namespace

void get_ovsparameters()
{
    readParameters({{"ovs", &ovs},
                    {"ovsthk", &ovsthk},
                    {"ovsgap", &ovsgap},
                    {"csd_ppm", &csd_ppm},
                    {"ovsflipf", &ovsflipf},
                    {.name = "tpwrdx", .global = &tpwrdx, .warn = true},
                    {.name = "tpwrdy", .global = &tpwrdy, .warn = true},
                    {.name = "tpwrdz", .global = &tpwrdz, .warn = true},
                    {"insat", &insat}});
}

void create_ovsbands()
{
    // With OVS off the module's duration is zeroed, so it adds nothing to the timing.
    if (!switchedOn(ovs)) {
        ovsTime = 0;
        return;
    }
    if (switchedOn(sat))
        host::abort_message("Can not do both OVS and Sat bands, select one or the other.");
    const Designing designing({&kOuterVolume});
    // All six bands are set up; ovsbands clamps nsat to 0..kMaxBands before playing.
    nsat = kMaxBands;
    requireVoxel();

    init_slice(sat_grad, "ovs", ovsthk);
    init_generic(satcrush_grad, "satcrush", gcrushsat, tcrushsat);
    init_rf(sat_rf, host::satpat.c_str(), host::psat, ovsflipf * flipsat, host::rof1, host::rof2);
    calc_rf(sat_rf, "satpwr", "satpwrf");

    const double fine = sat_rf.powerFine;
    const double factors[kMaxBands] = {tpwrdx, tpwrdx, tpwrdy, tpwrdy, tpwrdz, tpwrdz};
    // The two bands of one axis share a scale factor: a fine power of 2048 with tpwrdx 1.1 gives
    // 2252.8 for bands 0 and 1.
    for (int s = 0; s < kMaxBands; ++s) satfpwr[s] = fine * factors[s];
    requireFinePowers("create_ovsbands", "satfpwr", satfpwr, kMaxBands,
                      "sat_rf.powerFine times tpwrdx, tpwrdy or tpwrdz");

    // The band slice select is computed before placeBands, which reads its thickness and RF
    // bandwidth.
    calc_slice(sat_grad, sat_rf, 1, "");
    nameRampsBeyondDuration(satcrush_grad, {"create_ovsbands", "the crusher", "gcrushsat",
                                            gcrushsat, "tcrushsat", tcrushsat});
    calc_generic(satcrush_grad, 1, "", "");
    // The band positions divide by it: a slice select that returned early or failed has none.
    if (!(sat_grad.rfBandwidth > 0))
        refuse(
            "the band slice select '%s' has no RF bandwidth (%g Hz): its calculation failed or did "
            "not run",
            sat_grad.name.c_str(), sat_grad.rfBandwidth);

    placeBands(0, {vox1_grad, host::pos1});
    outputf("satpos1 is %f \n", satpos[0]);
    outputf("true is %f \n", 0.5 * (vox1_grad.thickness + sat_grad.thickness));
    placeBands(1, {vox2_grad, host::pos2});
    placeBands(2, {vox3_grad, host::pos3});

    // What ovsbands() plays: its pad, then per band the pulse with its gates on the band
    // gradient's plateau, and the crusher.
    ovsTime = playedTime("ovsbands", ovsbands);
}

void ovsbands()
{
    if (!switchedOn(ovs)) return;
    // The axis of each band in the voxel frame.
    static constexpr int amp[kMaxBands][3] = {{1, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                              {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    const int bands = std::clamp(nsat, 0, kMaxBands);
    double bandAmps[kMaxBands];
    // Every band gets the same slice-select amplitude; gen_offsetglist turns satpos into the
    // per-band frequencies in freqlist, which the shape list then carries.
    for (double& a : bandAmps) a = sat_grad.amp;
    double freqlist[kMaxBands] = {};

    gen_offsetglist(satpos, bandAmps, 0.0, freqlist, bands, 'i', host::OBSch);
    const int list = gen_shapelist_init(
        host::satpat.c_str(), sat_grad.rfDuration, freqlist, bands, 1 - sat_grad.rfFraction, 'i',
        host::OBSch, sat_grad.rfFraction,
        {"satpat", "sat_grad.rfDuration", "freqlist", "nsat", "sat_grad.rfFraction", "'i'"});
    // The bands play in the voxel's orientation, vpsi, vphi and vtheta.
    rotateInEveryBuild(host::vpsi, host::vphi, host::vtheta);
    genPower(sat_rf.powerCoarse, host::OBSch, "60 obspower  1 0 1 sat_rf.powerCoarse %.10f \n");
    delay(4e-6, "10 delay  1 0 1 4e-6 %.10f \n");

    const char* band = sat_grad.name.c_str();
    const char* crusher = satcrush_grad.name.c_str();
    // Per band: its fine power, the band gradient without waiting (NOWAIT) so that the pulse,
    // taken from the list by index s, plays between rfDelayFront and rfDelayBack, then the crusher
    // on the same axis, which waits.
    for (int s = 0; s < bands; ++s) {
        genPowerF(satfpwr[s], host::OBSch, "61 obspwrf  1 0 1 satfpwr[s] %.10f \n");
        phase_encode3_oblshapedgradient(
            band, band, band, sat_grad.duration, sat_grad.amp * amp[s][0], sat_grad.amp * amp[s][1],
            sat_grad.amp * amp[s][2], 0.0, 0.0, 0.0, 0, 0, 0, 0.0, 0.0, 0.0, 1, 0, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
            "sat_grad.amp*amp[s][0] %.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 sat_grad.duration %.10f "
            "sat_grad.amp*amp[s][1] %.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d NOWAIT %d sat_grad.duration %.10f "
            "sat_grad.amp*amp[s][2] %.10f theta %.10f \n");
        delay(sat_grad.rfDelayFront, "10 delay  1 0 1 sat_grad.rfDelayFront %.10f \n");
        gen_shapedpulselist(list, sat_grad.rfDuration, host::oph, host::rof1, host::rof2, 'i', s,
                            host::OBSch,
                            {"shape", "sat_grad.rfDuration", "oph", "rof1", "rof2", "'i'", "s"});
        delay(sat_grad.rfDelayBack, "10 delay  1 0 1 sat_grad.rfDelayBack %.10f \n");
        phase_encode3_oblshapedgradient(
            crusher, crusher, crusher, satcrush_grad.duration, satcrush_grad.amp * amp[s][0],
            satcrush_grad.amp * amp[s][1], satcrush_grad.amp * amp[s][2], 0.0, 0.0, 0.0, 0, 0, 0,
            0.0, 0.0, 0.0, 1, 1, 0,
            "31 obl_shapedgradient  12 2 3 x ?%s 1.00 %d  0.00 0 satcrush_grad.duration %.10f "
            "satcrush_grad.amp*amp[s][0] %.10f psi %.10f \n"
            "31 obl_shapedgradient 12 2 3 y ?%s 1.00 %d  0.00 0 satcrush_grad.duration %.10f "
            "satcrush_grad.amp*amp[s][1] %.10f phi %.10f \n"
            "31 obl_shapedgradient 12 2 3 z ?%s 1.00 %d WAIT %d satcrush_grad.duration %.10f "
            "satcrush_grad.amp*amp[s][2] %.10f theta %.10f \n");
    }
}

void resetOvsState()
{
    // Restores every member of ovsState to its default.
    ovsState = {};
}

}  // namespace orv
