// Outer-volume suppression: six saturation bands that frame a localised voxel, two along each
// axis of the voxel's frame, just outside the voxel (or a quarter of the voxel into it) and moved
// outwards by the chemical-shift displacements of the voxel slices and of the bands.
//
// The voxel is given by the slice selects vox1_grad, vox2_grad and vox3_grad (their thickness and
// RF bandwidth), which a voxel-localising sequence fills. The builder designs the band slice
// select sat_grad, its crusher satcrush_grad, the pulse sat_rf, the per-band positions and fine
// powers and the module's duration; the issuer plays the bands in the voxel frame.
#pragma once

#include <string>

namespace orv {

inline constexpr int kMaxBands = 6;

// The module's parameters and design, as one value (zero at process start).
struct OvsState {
    // Host parameters of the module (get_ovsparameters).
    std::string ovs;      // "ovs": on when it begins with 'y'
    double ovsthk = 0;    // band thickness, mm
    double ovsgap = 0;    // extra gap between the voxel edge and a band, cm
    double csd_ppm = 0;   // chemical shift whose slice displacement is allowed for, ppm
    double ovsflipf = 0;  // factor on the band flip angle flipsat
    double tpwrdx = 0, tpwrdy = 0, tpwrdz = 0;  // factors on the fine power along the voxel's axes
    std::string insat;  // "insat": with 'y' the bands reach a quarter of the voxel into it
    // Band positions (cm) and fine powers, in the order +1st axis, -1st, +2nd, -2nd, +3rd, -3rd.
    // The saturation-band module uses the same positions.
    double satpos[kMaxBands] = {};
    double satfpwr[kMaxBands] = {};
    double ovsTime = 0;  // duration of the module: what ovsbands() plays (s), 0 when it is off
    bool operator==(const OvsState&) const = default;
};
extern OvsState ovsState;
// The members under the names the sequences use.
inline constinit std::string& ovs = ovsState.ovs;
inline constinit double& ovsthk = ovsState.ovsthk;
inline constinit double& ovsgap = ovsState.ovsgap;
inline constinit double& csd_ppm = ovsState.csd_ppm;
inline constinit double& ovsflipf = ovsState.ovsflipf;
inline constinit double& tpwrdx = ovsState.tpwrdx;
inline constinit double& tpwrdy = ovsState.tpwrdy;
inline constinit double& tpwrdz = ovsState.tpwrdz;
inline constinit std::string& insat = ovsState.insat;
inline constinit double (&satpos)[kMaxBands] = ovsState.satpos;
inline constinit double (&satfpwr)[kMaxBands] = ovsState.satfpwr;
inline constinit double& ovsTime = ovsState.ovsTime;

// Reads "ovs", "ovsthk", "ovsgap", "csd_ppm", "ovsflipf", "tpwrdx", "tpwrdy", "tpwrdz", "insat".
void get_ovsparameters();
// Designs the bands and ovsTime, the time ovsbands() plays, counted from it (no gate of its own:
// the blocks it calls apply theirs). Ends the run when the saturation bands are on as well, when a
// voxel record is not set up, when the band slice select has no RF bandwidth after its
// calculation, or when a band's fine power is off the 0..4095 scale.
void create_ovsbands();
// Plays at most six bands: frequency and shape lists, the rotation into the voxel frame (a host
// call in every build, never undone here), then per band its fine power, slice gradient with the
// pulse on its plateau, and crusher. Nothing when the module is off.
void ovsbands();

// Back to the process-start state (tests).
void resetOvsState();

}  // namespace orv
